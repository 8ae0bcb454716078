#!/usr/bin/env bash
# The site's poster is the title a second in, byte for byte the screenshot the native program
# writes of that frame (tatitati --record poster.png --from title+1).
#   poster_test.sh NATIVE_TATITATI SITE_DIR
set -euo pipefail
native=$1 site=$2
if [[ ! -f "$site/poster.png" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" --quiet --record "$work/title.png" --from title+1
cmp "$work/title.png" "$site/poster.png"
echo "ok: poster.png ($(stat -c %s "$site/poster.png") bytes) is the native screenshot at title+1"
