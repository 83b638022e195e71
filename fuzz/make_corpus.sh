#!/usr/bin/env bash
# The seed corpus of every fuzz target, made here from tiny files (a few KB each):
#   fuzz/make_corpus.sh FUZZ_BUILD_DIR OUT_DIR
# OUT_DIR/<target>/ gets the seeds of each target: AVI files of every codec the test suites use
# (by the ffmpeg command line), with and without their index, with audio interleaved; the files
# the ffmpeg command line cannot make (the build's make_seeds: OpenDML parts, 'rec ' lists,
# null chunks, headers saying 0 frames); the first chunks of each for the keyframe sniffer; the
# chunks of each as the decoder target reads them; MP4, QuickTime and Matroska files for the
# index readers; the first DIF sequences of DV frames for the pack reader (and a DV file's head
# for the whole video source); command lines and frame names.
set -euo pipefail
build=$1
out=$2
seeds="$build/fuzz/make_seeds"
rm -rf "$out"
mkdir -p "$out"/{frame_source,container,mp4_boxes,mkv_blocks,dv_packs,keyframe_sniffer,decoder,command_line,mpeg_index}
avis="$out/frame_source"

"$seeds" avi "$avis"

# name codec frames ffmpeg-options...
video() {
  local name=$1 codec=$2 frames=$3
  shift 3
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=32x32:rate=25" -frames:v "$frames" \
    -c:v "$codec" "$@" "$avis/$name.avi"
  "$seeds" chunks "$avis/$name.avi" "${DECODER:-$codec}" "$out/keyframe_sniffer" "$out/decoder"
}
video mjpeg mjpeg 3
video ffv1 ffv1 3
DECODER=mpeg4 video mpeg4_bframes mpeg4 8 -bf 2 -g 4
DECODER=h264 video h264 libx264 8 -preset ultrafast -g 4 -bf 2 -pix_fmt yuv420p
DECODER=msmpeg4v3 video msmpeg4v3 msmpeg4 4 -g 2
video msmpeg4v2 msmpeg4v2 4 -g 2
video rawvideo_bgr24 rawvideo 2 -pix_fmt bgr24
video rawvideo_yuyv422 rawvideo 2 -pix_fmt yuyv422
video huffyuv huffyuv 2
video cinepak cinepak 3
video png png 2
video utvideo utvideo 2
video msvideo1 msvideo1 2 -pix_fmt rgb555le
DECODER=zlib video zlib zlib 2
video v210 v210 1 -pix_fmt yuv422p10le
# Audio interleaved with the video.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=32x32:rate=25" -f lavfi -i "sine=r=8000" \
  -frames:v 3 -c:v mjpeg -c:a pcm_s16le -shortest "$avis/mjpeg_audio.avi"
# The same files without their index (cut where idx1 starts): captures never finished.
for name in mjpeg mpeg4_bframes h264 msmpeg4v3 ffv1; do
  at=$(grep -obUa idx1 "$avis/$name.avi" | tail -1 | cut -d: -f1)
  head -c "$at" "$avis/$name.avi" >"$avis/${name}_no_index.avi"
done

cp "$avis"/*.avi "$out/container/"

# MP4, QuickTime, Matroska, MXF and ASF for the whole video source (the same file names end
# .avi: the content decides): B-frames, an edit list, a fragmented MP4, a display matrix, a
# variable rate, Matroska with and without cues, one cut short, MPEG-2 with B-frames in MXF,
# WMV in ASF.
lavf() {
  local name=$1
  shift
  ffmpeg -nostdin -v error -y "$@" "$avis/$name.avi"
}
tiny=(-f lavfi -i "testsrc=size=32x32:rate=25")
lavf mp4_h264 "${tiny[@]}" -frames:v 8 -c:v libx264 -preset ultrafast -g 4 -bf 2 -pix_fmt yuv420p -f mp4
lavf mp4_edit -ss 0.1 -i "$avis/mp4_h264.avi" -c copy -f mp4
lavf mp4_fragmented -i "$avis/mp4_h264.avi" -c copy -movflags frag_keyframe+empty_moov -f mp4
lavf mp4_rotated -i "$avis/mp4_h264.avi" -c copy -metadata:s:v:0 rotate=90 -f mp4
lavf mp4_vfr "${tiny[@]}" -frames:v 8 -vf "setpts=(N+0.3*sin(N))/25/TB" -fps_mode passthrough -c:v libx264 \
  -preset ultrafast -g 4 -pix_fmt yuv420p -f mp4
lavf mov_mjpeg "${tiny[@]}" -frames:v 3 -c:v mjpeg -f mov
lavf mkv_h264 -i "$avis/mp4_h264.avi" -c copy -f matroska
ffmpeg -nostdin -v error -i "$avis/mp4_h264.avi" -c copy -f matroska - >"$avis/mkv_no_cues.avi"
head -c "$(($(stat -c %s "$avis/mkv_no_cues.avi") * 2 / 3))" "$avis/mkv_no_cues.avi" >"$avis/mkv_cut_short.avi"
lavf mxf_mpeg2 "${tiny[@]}" -frames:v 8 -c:v mpeg2video -bf 2 -g 4 -f mxf
lavf asf_wmv2 "${tiny[@]}" -frames:v 8 -c:v wmv2 -g 4 -f asf

# The index readers' own seeds: the MP4/QuickTime and Matroska files above, and a few layouts
# more (moov first, fragments with audio and negative composition offsets, a Segment of unknown
# size, VP9 with alpha in BlockGroups).
idx=$(mktemp -d)
index() {
  local name=$1
  shift
  ffmpeg -nostdin -v error -y "$@" "$idx/$name"
}
index mp4_audio.mp4 "${tiny[@]}" -f lavfi -i "sine=r=8000" -frames:v 6 -c:v libx264 -preset ultrafast -g 3 -bf 2 \
  -pix_fmt yuv420p -c:a aac -shortest
index mp4_faststart.mp4 -i "$avis/mp4_h264.avi" -c copy -movflags +faststart -f mp4
index mp4_fragmented_audio.mp4 -i "$idx/mp4_audio.mp4" -c copy -movflags frag_keyframe+empty_moov+negative_cts_offsets
index mkv_live.mkv -i "$avis/mp4_h264.avi" -c copy -live 1 -f matroska
index webm_alpha.webm "${tiny[@]}" -frames:v 4 -c:v libvpx-vp9 -pix_fmt yuva420p -g 2 -deadline realtime -cpu-used 8
for f in "$avis"/mp4_*.avi "$avis"/mov_*.avi "$idx"/*.mp4; do cp "$f" "$out/mp4_boxes/"; done
for f in "$avis"/mkv_*.avi "$idx"/*.mkv "$idx"/*.webm; do cp "$f" "$out/mkv_blocks/"; done
rm -rf "$idx"

# Transport and program streams for the index pass: a first byte that picks the container (its
# low two bits: 188- or 192-byte packets, a program stream, the program tables) and the codec
# (the next two: MPEG-2, H.264, HEVC, MPEG-4 Part 2), then the file, its video on PID 0x100 or
# stream 0xE0 as the ffmpeg command line writes it.
mpg=$(mktemp -d)
mpeg() {  # name choice-byte codec format ffmpeg-options...
  local name=$1 choice=$2 codec=$3 format=$4
  shift 4
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=32x32:rate=25" -frames:v 8 -c:v "$codec" "$@" \
    -f "$format" "$mpg/$name"
  { printf "\\x$choice"; cat "$mpg/$name"; } >"$out/mpeg_index/$name"
}
mpeg ts_mpeg2.ts 00 mpeg2video mpegts -bf 2 -g 4
mpeg m2ts_h264.m2ts 05 libx264 mpegts -mpegts_m2ts_mode 1 -bf 2 -g 4
mpeg ts_h264.ts 04 libx264 mpegts -bf 2 -g 4
mpeg ts_hevc.ts 08 libx265 mpegts -x265-params log-level=none:keyint=4
mpeg ts_mpeg4.ts 0c mpeg4 mpegts -bf 1 -g 4
mpeg ps_mpeg2.mpg 02 mpeg2video vob -bf 2 -g 4
mpeg tables.ts 03 mpeg2video mpegts
rm -rf "$mpg"

# DV frames for the pack reader: the byte that picks the timecode's rate (0: 25, 1: 30), then the
# first two DIF sequences of a frame (their control blocks hold the packs): PAL and NTSC with a
# timecode (drop-frame at 30) and a recording date, PAL at 16:9. The head of the PAL file goes to
# the whole video source too (it opens with no whole frame).
dv=$(mktemp -d)
dvframe() {
  local name=$1 picture=$2
  shift 2
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=$picture" -frames:v 1 -c:v dvvideo "$@" -f dv "$dv/$name.dv"
}
dvframe pal size=720x576:rate=25 -pix_fmt yuv420p -timecode 10:00:00:00 -metadata creation_time=2021-06-15T13:45:30Z
dvframe ntsc size=720x480:rate=30000/1001 -pix_fmt yuv411p -timecode '00:59:59;28' \
  -metadata creation_time=1999-12-31T23:59:58Z
dvframe wide size=720x576:rate=25 -pix_fmt yuv420p -vf setdar=16/9
for seed in pal:000 ntsc:001 wide:000; do
  name=${seed%%:*}
  { printf "\\${seed#*:}"; head -c 24000 "$dv/$name.dv"; } >"$out/dv_packs/$name"
done
head -c 4000 "$dv/pal.dv" >"$avis/dv_head.avi"
rm -rf "$dv"

# Command lines (the arguments split at NUL bytes, after a first byte with bit 0 set) and frame
# names (a first byte with bit 0 clear, then frame, frame count, rate, folder and file name).
cl="$out/command_line"
printf '\001info\000a.avi' >"$cl/info"
printf '\001info\000--json\000a.avi' >"$cl/info_json"
printf '\001convert\000a.avi\000out\000--start\00010\000--end\00020\000--skip-existing\000-q' >"$cl/convert"
printf '\001frame\000a.avi\00099999999999999999999999\000x.tif' >"$cl/frame_big"
printf '\001--help' >"$cl/help"
printf '\001convert\000--progress\000a.avi\000out\000--end\0004294967296' >"$cl/convert_past"
printf '\000\017\000\000\000\100\000\000\000\000\000\000\000\000\000\071\100out\000\000' >"$cl/name_25"
printf '\002\377\377\377\377\377\377\377\377\000\000\000\000\000\000\360\177/tmp\000x.tif\000' >"$cl/name_limits"
echo "fuzz corpus: $(find "$out" -type f | wc -l) seeds in $out"
