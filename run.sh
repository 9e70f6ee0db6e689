#!/usr/bin/env bash
# Builds and runs the desktop program: a window when a display is there, otherwise a headless
# run that writes screenshots and prints where they are.
#   BUILD_DIR  build folder (default: build)
#   extra arguments go to the program
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja >/dev/null
# The asset root (generated pictures, sounds and movies) is built with the program.
cmake --build "$build_dir" --target numbaroo numbaroo_assets

program="$build_dir/tools/desktop/numbaroo"
# The program opens a window when it can; otherwise it renders headless into the folder.
exec "$program" --out "$build_dir/screenshots" "$@"
