#!/usr/bin/env bash
# Builds everything and runs every test through CTest. Exits non-zero on any failure.
#   BUILD_DIR   build folder (default: build)
#   SANITIZE=1  AddressSanitizer + UndefinedBehaviorSanitizer build (default folder: build-asan)
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

sanitize=OFF
default_dir=build
if [ "${SANITIZE:-0}" = "1" ]; then
  sanitize=ON
  default_dir=build-asan
fi
build_dir=${BUILD_DIR:-$default_dir}
werror=OFF
[ -n "${CI:-}" ] && werror=ON

cmake -S . -B "$build_dir" -G Ninja -DNUMBAROO_WERROR="$werror" -DNUMBAROO_SANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir"
jobs=$(nproc)
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600
