#!/usr/bin/env bash
# Everything the page loads, gzip-compressed, is at most 108 KiB; the one-file page, as it lies
# on the disk, at most 172 KiB.
#   size_test.sh SITE_SIZE_SCRIPT SITE_DIR ONE_FILE
set -euo pipefail
script=$1 site=$2 one_file=$3
if [[ ! -f "$site/tatitati.wasm" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi
cmake "-DFILES=$site/index.html;$site/tatitati.js;$site/tatitati.wasm" -DBUDGET=110592 \
  "-DONE_FILE=$one_file" -DONE_FILE_BUDGET=176128 -P "$script"
