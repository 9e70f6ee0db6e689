#!/usr/bin/env bash
# Builds and runs the app: in a window when a display is there; otherwise the simulator plays
# the first launch headless (intro, cover, tutorial) and prints where its screenshots are.
#   BUILD_DIR  build folder (default: build)
#   extra arguments go to the desktop program (host flags such as --language ko-KR, or
#   --app samples for the sample screens); without a display, to the simulator
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja >/dev/null
# The asset root (generated pictures, sounds and movies) is built with the programs.
cmake --build "$build_dir" --target numbaroo numbaroo-sim numbaroo_assets

shots="$build_dir/screenshots"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The window's files (properties, analytics) live in the user's data folder unless a
  # --writable flag says otherwise.
  exec "$build_dir/tools/desktop/numbaroo" --out "$shots" "$@"
fi
echo "run.sh: no display; playing the first launch headless"
"$build_dir/tools/sim/numbaroo-sim" --script tests/scripts/app_first_run.sim --out "$shots" "$@"
echo "run.sh: screenshots in $shots:"
ls "$shots"/*.png
