#!/usr/bin/env bash
# Builds everything and runs every test through CTest. Exits non-zero on any failure.
#   BUILD_DIR        build folder (default: build, build-asan or build-tsan)
#   SANITIZE=1       AddressSanitizer + UndefinedBehaviorSanitizer: the unit tests only (no
#                    tools, benchmarks or fuzzers), in build-asan
#   SANITIZE=thread  ThreadSanitizer: the tests labelled "threaded", in build-tsan
#   CI               set: warnings are errors
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

options=()
labels=()
default_dir=build
case "${SANITIZE:-0}" in
  0 | "") ;;
  1)
    default_dir=build-asan
    options=(-DNUMBAROO_SANITIZE=ON)
    ;;
  thread)
    default_dir=build-tsan
    options=(-DNUMBAROO_TSAN=ON)
    labels=(-L threaded)
    ;;
  *)
    echo "test.sh: SANITIZE is 1 (ASan + UBSan) or thread (TSan), not '$SANITIZE'" >&2
    exit 2
    ;;
esac
targets=()
if [ ${#options[@]} -gt 0 ]; then
  # Mesa's software rasteriser draws on the calling thread: its own threads are not
  # instrumented (ThreadSanitizer reports their locking) and may still be ending while the leak
  # checker stops the world at exit.
  export LP_NUM_THREADS=0
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
  # Sanitizer builds are for the unit tests: nothing else is built.
  options+=(-DNUMBAROO_BUILD_TOOLS=OFF -DNUMBAROO_BUILD_BENCH=OFF -DNUMBAROO_BUILD_FUZZERS=OFF)
  targets=(--target numbaroo_tests)
else
  options=(-DNUMBAROO_SANITIZE=OFF -DNUMBAROO_TSAN=OFF)
fi
build_dir=${BUILD_DIR:-$default_dir}
werror=OFF
[ -n "${CI:-}" ] && werror=ON

cmake -S . -B "$build_dir" -G Ninja -DNUMBAROO_WERROR="$werror" "${options[@]}" >/dev/null
cmake --build "$build_dir" "${targets[@]}"
jobs=$(nproc)
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600 "${labels[@]}"
