#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test: the normal build
# (with the real windows under Xvfb), the manual pages with CMake's default generator, the
# Debian package (built, checked, and as root installed and removed again), then
# AddressSanitizer with UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer, then each fuzz target for a fixed number of inputs with a fixed seed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# A display for the tests that open real windows.
if [[ -z "${STILLCUTTER_DISPLAY:-}" ]]; then
  for n in $(seq 90 120); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/tmp/stillcutter-xvfb.log 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export STILLCUTTER_DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo -display "$STILLCUTTER_DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
fi

jobs=$(nproc)

echo "== build"
scripts/build.sh build -DSTILLCUTTER_WERROR=ON

# A packager's first try, `cmake -S . -B b && cmake --build b`, takes CMake's default generator
# (Unix Makefiles here), which does not make the folders of a custom command's outputs as Ninja
# does. Configured afresh each time, and only the manual pages (the custom commands, which ask
# stillcutter-cli for the kinds of file read, so it is built too) built: no second full build.
echo "== the default generator: configure, and the manual pages"
rm -rf build-make
cmake -S . -B build-make -G "Unix Makefiles" >/dev/null
cmake --build build-make --target man_pages

echo "== tests"
(cd build && DISPLAY="$STILLCUTTER_DISPLAY" ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== the Debian package"
rm -rf build/package
cpack --config build/CPackConfig.cmake -G DEB -B build/package
scripts/check-package.sh build/package

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DSTILLCUTTER_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
  -DSTILLCUTTER_SANITIZE=address,undefined
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" \
  ctest --output-on-failure -j "$jobs" --timeout 900 -LE x11)

# (The grid of HDR values runs on one thread, and for minutes under ThreadSanitizer.)
echo "== ThreadSanitizer (the threaded tests)"
scripts/build.sh build-tsan -DSTILLCUTTER_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
  -DSTILLCUTTER_SANITIZE=thread
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/../tests/tsan.supp" \
  ctest --output-on-failure -j "$jobs" --timeout 900 -L "media|convert|mainwnd|sound" \
    -E 'HdrToSdr\.EveryValueOfTheGrid')

echo "== fuzzing: each target over its seeds and a fixed number of inputs more, with a fixed seed"
# Coverage may differ from run to run where threads run (the read-ahead, the second decoder);
# the verdict may not: any finding fails.
scripts/fuzz.sh --runs 200000 container mp4_boxes mkv_blocks dv_packs mpeg_index keyframe_sniffer command_line
scripts/fuzz.sh --runs 4000 frame_source decoder
