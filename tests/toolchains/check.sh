#!/usr/bin/env bash
# Builds tatitati_trace_run with one compiler, optimisation and processor, and checks that its
# traces are byte for byte those of the program (`tatitati --headless --trace -`): a whole run on
# the default PC, one on the 386SX-16, and a run stopped by too little memory (exit code 4).
#
#   check.sh BUILD SOURCE_DIR OUT_DIR TATITATI_BINARY ASSET_PACKER CMAKE GENERATOR
#
# BUILD is one of clang-O0, clang-O2, gcc-O0, gcc-O2, gcc-O2-fast-math, aarch64-gcc-O2 (Debian's
# cross compiler, run under qemu-aarch64). The build goes to OUT_DIR/BUILD and makes only
# tatitati_trace_run. Exit code 0: every trace is the same; 77: a tool the build needs is
# missing (the test is skipped, saying which); anything else: a failure. A trace that differs is
# kept beside the program's, with the first line that differs shown.
set -euo pipefail

if [[ $# -ne 7 ]]; then
  echo "usage: check.sh BUILD SOURCE_DIR OUT_DIR TATITATI_BINARY ASSET_PACKER CMAKE GENERATOR" >&2
  exit 2
fi
build=$1 source_dir=$2 out_dir=$3 binary=$4 packer=$5 cmake=$6 generator=$7
readonly kSkip=77
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# What each build needs: compilers, flags, cache entries and the command that runs its program.
cache=()
runner=()
case "$build" in
  clang-O0 | clang-O2)
    tools=(clang clang++) package=clang
    cache=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  gcc-O0 | gcc-O2 | gcc-O2-fast-math)
    tools=(gcc g++) package=g++
    cache=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
  aarch64-gcc-O2)
    tools=(aarch64-linux-gnu-gcc aarch64-linux-gnu-g++ qemu-aarch64)
    package="g++-aarch64-linux-gnu qemu-user"
    cache=(-DCMAKE_TOOLCHAIN_FILE="$here/aarch64-linux-gnu.cmake")
    runner=(qemu-aarch64) ;;
  *)
    echo "check.sh: unknown build $build" >&2
    exit 2 ;;
esac
case "$build" in
  *-O0) flags=-O0 ;;
  *-fast-math) flags="-O2 -ffast-math" ;;
  *) flags=-O2 ;;
esac

for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $build needs $tool, which is not installed (Debian: $package;" \
         "scripts/install-deps installs it)"
    exit $kSkip
  fi
done
for file in "$binary" "$packer"; do
  [[ -x "$file" ]] || { echo "check.sh: $file is missing: build the native tree first" >&2; exit 1; }
done

dir="$out_dir/$build"
mkdir -p "$dir"
log="$dir/build.log"
compiler=$("${tools[1]}" --version | head -n 1)
echo "$build: $compiler, $flags${runner:+, run under $("${runner[0]}" --version | head -n 1)}"

if ! { "$cmake" -S "$source_dir" -B "$dir" -G "$generator" -DCMAKE_BUILD_TYPE= \
         -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DTATITATI_HOSTS=OFF -DTATITATI_TESTS=OFF \
         -DTATITATI_WERROR=ON -DTATITATI_ASSET_PACKER="$packer" "${cache[@]}" &&
       "$cmake" --build "$dir" --target tatitati_trace_run; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "FAILED: $build does not build (all of it in $log)"
  exit 1
fi

# name:exit code:options of both programs
runs=("default:0:" "386sx-16:0:--machine 386sx-16" "low-memory:4:--free-memory 64319")
failed=0
for run in "${runs[@]}"; do
  IFS=: read -r name code option_text <<<"$run"
  read -r -a options <<<"$option_text"
  expected="$dir/$name.tatitati.jsonl" actual="$dir/$name.jsonl"
  set +e
  "$binary" --headless --trace - "${options[@]}" >"$expected" 2>/dev/null
  expected_code=$?
  "${runner[@]}" "$dir/tatitati_trace_run" "${options[@]}" >"$actual" 2>/dev/null
  actual_code=$?
  set -e
  if [[ $expected_code -ne $code ]]; then
    echo "check.sh: tatitati ${options[*]} ended with $expected_code, not $code" >&2
    exit 1
  fi
  sum=$(sha256sum <"$actual" | cut -d' ' -f1)
  printf '  %-10s sha256 %s  %9d bytes  exit %d' "$name" "$sum" "$(stat -c %s "$actual")" \
         "$actual_code"
  if [[ $actual_code -eq $expected_code ]] && cmp -s "$expected" "$actual"; then
    echo "  = tatitati"
    rm -f "$expected" "$actual"
    continue
  fi
  failed=1
  echo "  DIFFERS from tatitati (sha256 $(sha256sum <"$expected" | cut -d' ' -f1)," \
       "exit $expected_code)"
  line=$(cmp "$expected" "$actual" 2>&1 | sed -n 's/.* line \([0-9]*\)$/\1/p' || true)
  if [[ -n $line ]]; then
    echo "    first difference, line $line:"
    echo "    tatitati: $(sed -n "${line}p" "$expected" | cut -c1-200)"
    echo "    $build: $(sed -n "${line}p" "$actual" | cut -c1-200)"
  else
    cmp "$expected" "$actual" 2>&1 | sed 's/^/    /' || true
  fi
  echo "    both traces kept: $expected $actual"
done

if [[ $failed -ne 0 ]]; then
  echo "FAILED: $build gives another trace than tatitati"
  exit 1
fi
