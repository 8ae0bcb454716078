#!/usr/bin/env bash
# The page in a browser: Chromium through Playwright (browser_test.js) or Firefox ESR through
# Puppeteer and WebDriver BiDi (firefox_test.js), both running page_checks.js. Installs the npm
# packages of package-lock.json into NPM_DIR with `npm ci` when they are missing or the lock has
# changed, downloading no browser; uses the system's browser (TATITATI_CHROMIUM or chromium on
# PATH, TATITATI_FIREFOX or firefox-esr on PATH). Skips (77) when node, npm or the browser is
# missing.
#   page_test.sh chromium|firefox SITE_DIR NATIVE_FRAME_TOOL NPM_DIR
set -euo pipefail
browser_name=$1 site=$2 native_frame=$3 npm_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
export PUPPETEER_SKIP_DOWNLOAD=1

case "$browser_name" in
  chromium)
    browser=${TATITATI_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
    package=chromium driver=playwright-core script=browser_test.js
    ;;
  firefox)
    browser=${TATITATI_FIREFOX:-$(command -v firefox-esr || true)}
    package=firefox-esr driver=puppeteer-core script=firefox_test.js
    ;;
  *)
    echo "page_test.sh: no browser '$browser_name' (chromium or firefox)" >&2
    exit 2
    ;;
esac
for tool in node npm "$browser"; do
  if [[ -z "$tool" ]] || ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: no ${tool:-$package} here; scripts/install-deps web installs node, npm and $package"
    exit 77
  fi
done
if [[ ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi

mkdir -p "$npm_dir"
if ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json" ||
   [[ ! -d "$npm_dir/node_modules/$driver" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

exec node "$here/$script" "$site" "$native_frame" "$npm_dir/node_modules" "$browser"
