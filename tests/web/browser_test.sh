#!/usr/bin/env bash
# The page in Chromium through Playwright (see browser_test.js). Installs the npm packages of
# package-lock.json into NPM_DIR with `npm ci` when they are missing or the lock has changed;
# uses the system's Chromium (TATITATI_CHROMIUM, or chromium on PATH), never a downloaded one.
# Skips (77) when node, npm or Chromium is missing.
#   browser_test.sh SITE_DIR NATIVE_FRAME_TOOL NPM_DIR
set -euo pipefail
site=$1 native_frame=$2 npm_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
export PUPPETEER_SKIP_DOWNLOAD=1

chromium=${TATITATI_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
for tool in node npm "$chromium"; do
  if [[ -z "$tool" ]] || ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: no ${tool:-chromium} here; scripts/install-deps web installs node, npm and chromium"
    exit 77
  fi
done
if [[ ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi

mkdir -p "$npm_dir"
if ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json" ||
   [[ ! -d "$npm_dir/node_modules/playwright-core" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

exec node "$here/browser_test.js" "$site" "$native_frame" "$npm_dir/node_modules" "$chromium"
