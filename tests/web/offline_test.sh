#!/usr/bin/env bash
# The one-file page opened from the file system in a browser (offline_test.js): Chromium
# through Playwright or Firefox ESR through Puppeteer, the system's, with the npm packages of
# package-lock.json installed into NPM_DIR as page_test.sh installs them (browsers.sh). Skips
# (77) when node, npm, the browser or the web build is missing.
#   offline_test.sh chromium|firefox SITE_DIR ONE_FILE NPM_DIR
set -euo pipefail
browser_name=$1 site=$2 one_file=$3 npm_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=browsers.sh
source "$here/browsers.sh"

web_browser "$browser_name"
web_need_tools
if [[ ! -f "$one_file" || ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build with $one_file (see the web_build test)"
  exit 77
fi

web_npm "$npm_dir"
exec node "$here/offline_test.js" "$browser_name" "$site" "$one_file" "$npm_dir/node_modules" "$browser"
