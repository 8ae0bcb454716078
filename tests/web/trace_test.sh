#!/usr/bin/env bash
# The web build, run under node, writes the same trace as the native program, byte for byte,
# and ends with the same exit code, on several machines and on the low-memory path; a trace
# that standard output cannot take ends it with one line and exit code 1.
#   trace_test.sh NATIVE_TATITATI SITE_DIR
set -uo pipefail
native=$1 site=$2
if ! command -v node >/dev/null; then
  echo "SKIPPED: no node here; scripts/install-deps web installs it"
  exit 77
fi
if [[ ! -f "$site/tatitati.js" ]]; then
  echo "SKIPPED: no web build in $site (see the web_build test)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=(
  ""
  "--machine 386sx-16"
  "--machine pentium-100"
  "--machine instant"
  "--free-memory 64319"
)
failed=0
for args in "${cases[@]}"; do
  # shellcheck disable=SC2086 # the case's words are separate arguments
  "$native" --headless --trace - $args >"$work/native.jsonl"
  native_code=$?
  # shellcheck disable=SC2086
  node "$site/tatitati.js" --trace - $args >"$work/web.jsonl"
  web_code=$?
  label=${args:-default machine}
  lines=$(wc -l <"$work/native.jsonl")
  if [[ $web_code -ne $native_code ]]; then
    echo "FAIL ($label): exit code $web_code under node, $native_code natively"
    failed=1
  elif ! cmp "$work/native.jsonl" "$work/web.jsonl"; then
    echo "FAIL ($label): the traces differ; first differing lines:"
    diff "$work/native.jsonl" "$work/web.jsonl" | head -6
    failed=1
  elif [[ $lines -eq 0 ]]; then
    echo "FAIL ($label): empty trace"
    failed=1
  else
    echo "ok ($label): $lines lines, $(wc -c <"$work/native.jsonl") bytes, exit code $native_code"
  fi
done
if [[ -w /dev/full ]]; then
  node "$site/tatitati.js" --trace - >/dev/full 2>"$work/said"
  code=$?
  said=$(cat "$work/said")
  if [[ $code -ne 1 || $(wc -l <"$work/said") -ne 1 || $said != "tatitati: cannot write standard output: ENOSPC" ]]; then
    echo "FAIL (full standard output): exit code $code, said: $said"
    failed=1
  else
    echo "ok (full standard output): exit code 1, '$said'"
  fi
fi
exit $failed
