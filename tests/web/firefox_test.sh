#!/usr/bin/env bash
# The page in Firefox through Puppeteer and WebDriver BiDi (see firefox_test.js). Installs the
# npm packages of package-lock.json into NPM_DIR with `npm ci` when they are missing or the lock
# has changed, downloading no browser; uses the system's Firefox ESR (TATITATI_FIREFOX, or
# firefox-esr on PATH). Skips (77) when node, npm or Firefox is missing.
#   firefox_test.sh SITE_DIR NATIVE_FRAME_TOOL NPM_DIR
set -euo pipefail
site=$1 native_frame=$2 npm_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
export PUPPETEER_SKIP_DOWNLOAD=1

firefox=${TATITATI_FIREFOX:-$(command -v firefox-esr || true)}
for tool in node npm "$firefox"; do
  if [[ -z "$tool" ]] || ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: no ${tool:-firefox-esr} here; scripts/install-deps web installs node, npm and firefox-esr"
    exit 77
  fi
done
if [[ ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi

mkdir -p "$npm_dir"
if ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json" ||
   [[ ! -d "$npm_dir/node_modules/puppeteer-core" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

exec node "$here/firefox_test.js" "$site" "$native_frame" "$npm_dir/node_modules" "$firefox"
