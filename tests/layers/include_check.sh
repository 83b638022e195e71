#!/usr/bin/env bash
# The layers' include check (cmake/CheckLayerIncludes.cmake): a decoding file that includes the
# container's header is refused, naming the file and the header; one that keeps to its own
# folders and the packet source passes.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/media/decode"

run() {
  cmake -DLAYER=media/decode -DROOT="$work/src" \
    "-DALLOWED=media/decode/|media/ffmpeg/|media/packet_source.h|pixels/" \
    -DSTAMP="$work/stamp" -P "$check"
}

printf '#include "media/decode/frame_engine.h"\n#include "media/packet_source.h"\n#include <vector>\n' \
  >"$work/src/media/decode/good.cpp"
run >"$work/out" 2>&1 || { echo "FAIL: an allowed include was refused:"; cat "$work/out"; exit 1; }

printf '#include "media/decode/frame_engine.h"\n  #  include "media/avi/demuxer.h"\n' \
  >"$work/src/media/decode/bad.cpp"
if run >"$work/out" 2>&1; then
  echo "FAIL: an include of the container from decode/ passed"
  exit 1
fi
grep -q 'media/decode/bad.cpp includes "media/avi/demuxer.h"' "$work/out" ||
  { echo "FAIL: the refusal does not name the file and the header:"; cat "$work/out"; exit 1; }
if grep -q good.cpp "$work/out"; then echo "FAIL: the allowed file was named"; exit 1; fi
