# shellcheck shell=bash
# The system's browsers that the page's tests drive, and the npm packages that drive them, for
# the tests that source this file (page_test.sh, offline_test.sh). Downloads no browser.
#
#   web_browser NAME      chromium, firefox or webkit: sets browser (TATITATI_CHROMIUM or
#                         chromium on PATH, TATITATI_FIREFOX or firefox-esr on PATH,
#                         TATITATI_WEBKIT_DRIVER or WebKitWebDriver on PATH), package (its Debian
#                         package) and driver (Playwright's or Puppeteer's npm package, none for
#                         WebKit, which is driven over plain WebDriver, on Xvfb with openbox); exits 2 for any
#                         other name
#   web_need_tools        skips (77) when node, npm, the browser (for WebKit Xvfb, openbox) is missing
#   web_npm NPM_DIR       installs the npm packages of package-lock.json into NPM_DIR with
#                         `npm ci` when they are missing or the lock has changed
export PUPPETEER_SKIP_DOWNLOAD=1
web_tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

web_browser() {
  case "$1" in
    chromium)
      browser=${TATITATI_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
      package=chromium driver=playwright-core
      ;;
    firefox)
      browser=${TATITATI_FIREFOX:-$(command -v firefox-esr || true)}
      package=firefox-esr driver=puppeteer-core
      ;;
    webkit)
      browser=${TATITATI_WEBKIT_DRIVER:-$(command -v WebKitWebDriver || true)}
      package=webkit2gtk-driver driver=
      ;;
    *)
      echo "$(basename "$0"): no browser '$1' (chromium, firefox or webkit)" >&2
      exit 2
      ;;
  esac
}

web_need_tools() {
  local tool
  local tool tools=(node npm "$browser")
  [[ -n "$driver" ]] || tools+=(Xvfb openbox)
  for tool in "${tools[@]}"; do
    if [[ -z "$tool" ]] || ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: no ${tool:-$package} here; scripts/install-deps web installs node, npm and $package"
      exit 77
    fi
  done
}

web_npm() {
  local npm_dir=$1
  mkdir -p "$npm_dir"
  if ! cmp -s "$web_tests_dir/package-lock.json" "$npm_dir/package-lock.json" ||
     [[ ! -d "$npm_dir/node_modules/$driver" ]]; then
    cp "$web_tests_dir/package.json" "$web_tests_dir/package-lock.json" "$npm_dir/"
    (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
  fi
}
