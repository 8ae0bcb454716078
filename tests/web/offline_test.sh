#!/usr/bin/env bash
# The one-file page opened from the file system in a browser (offline_test.js): Chromium
# through Playwright or Firefox ESR through Puppeteer, the system's, with the npm packages of
# package-lock.json installed into NPM_DIR as page_test.sh installs them. Skips (77) when node,
# npm, the browser or the web build is missing.
#   offline_test.sh chromium|firefox SITE_DIR ONE_FILE NPM_DIR
set -euo pipefail
browser_name=$1 site=$2 one_file=$3 npm_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
export PUPPETEER_SKIP_DOWNLOAD=1

case "$browser_name" in
  chromium)
    browser=${TATITATI_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
    package=chromium driver=playwright-core
    ;;
  firefox)
    browser=${TATITATI_FIREFOX:-$(command -v firefox-esr || true)}
    package=firefox-esr driver=puppeteer-core
    ;;
  *)
    echo "offline_test.sh: no browser '$browser_name' (chromium or firefox)" >&2
    exit 2
    ;;
esac
for tool in node npm "$browser"; do
  if [[ -z "$tool" ]] || ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: no ${tool:-$package} here; scripts/install-deps web installs node, npm and $package"
    exit 77
  fi
done
if [[ ! -f "$one_file" || ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build with $one_file (see the web_build test)"
  exit 77
fi

mkdir -p "$npm_dir"
if ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json" ||
   [[ ! -d "$npm_dir/node_modules/$driver" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

exec node "$here/offline_test.js" "$browser_name" "$site" "$one_file" "$npm_dir/node_modules" "$browser"
