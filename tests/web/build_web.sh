#!/usr/bin/env bash
# Builds the web page for the web tests: the `web` preset in DIR, with the given native asset
# packer. Skips (77) when Emscripten, wasm-opt, terser or node is missing.
#   build_web.sh SOURCE_DIR DIR ASSET_PACKER
set -euo pipefail
source_dir=$1 dir=$2 packer=$3
for tool in emcc wasm-opt terser node; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: no $tool here; scripts/install-deps web installs the web build's packages"
    exit 77
  fi
done
if [[ ! -f "$dir/build.ninja" ]]; then
  (cd "$source_dir" && cmake --preset web -B "$dir" -DTATITATI_ASSET_PACKER="$packer")
fi
cmake --build "$dir"
