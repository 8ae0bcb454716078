#!/usr/bin/env bash
# The page in a browser: Chromium through Playwright (browser_test.js), Firefox ESR through
# Puppeteer and WebDriver BiDi (firefox_test.js) or WebKitGTK through WebKitWebDriver on Xvfb
# (webkit_test.js), each running page_checks.js. Installs the npm
# packages of package-lock.json into NPM_DIR with `npm ci` when they are missing or the lock has
# changed, downloading no browser; uses the system's browser (TATITATI_CHROMIUM or chromium on
# PATH, TATITATI_FIREFOX or firefox-esr on PATH): browsers.sh. Skips (77) when node, npm or the
# browser is missing.
#   page_test.sh chromium|firefox|webkit SITE_DIR NATIVE_FRAME_TOOL NPM_DIR
set -euo pipefail
browser_name=$1 site=$2 native_frame=$3 npm_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=browsers.sh
source "$here/browsers.sh"

web_browser "$browser_name"
case "$browser_name" in
  chromium) script=browser_test.js ;;
  firefox) script=firefox_test.js ;;
  webkit) script=webkit_test.js ;;
esac
web_need_tools
if [[ ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi

if [[ -z "$driver" ]]; then
  exec node "$here/$script" "$site" "$native_frame" "$browser"
fi
web_npm "$npm_dir"
exec node "$here/$script" "$site" "$native_frame" "$npm_dir/node_modules" "$browser"
