#!/usr/bin/env bash
# Everything the page loads, gzip-compressed, is at most 160 KiB.
#   size_test.sh SITE_SIZE_SCRIPT SITE_DIR
set -euo pipefail
script=$1 site=$2
if [[ ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi
cmake "-DFILES=$site/index.html;$site/tatitati.js;$site/tatitati.wasm" -DBUDGET=163840 -P "$script"
