#!/usr/bin/env bash
# scripts/convert-archive.sh over a folder of four small files (one an MP4), two jobs at a time: every
# still as stillcutter-cli convert writes it alone, each file in a folder of its own; a rerun
# after an interruption completes what is missing; a file that fails is listed and leaves no
# folder behind; the --sshlogin path (this machine as ":") gives the same. Then runs stopped
# by a signal, over files long enough to be stopped halfway: every job stops, the files not
# converted are listed apart from the failed one, and a rerun completes them.
#   convert_archive_test.sh STILLCUTTER_CLI CONVERT_ARCHIVE_SCRIPT
set -euo pipefail
cli="$1"
script="$2"
work="$(mktemp -d)"
cleanup() {
  # What a failed check left running (every such process names a path under $work) goes first.
  local pids
  mapfile -t pids < <(pgrep -f -- "$work/")
  ((${#pids[@]} == 0)) || kill -KILL "${pids[@]}" 2>/dev/null || true
  for _ in {1..50}; do pgrep -f -- "$work/" >/dev/null || break; sleep 0.1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

archive="$work/archive"
mkdir -p "$archive/day 1" "$archive/day2"
make() { ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=64x48:rate=$1" -frames:v "$2" -c:v "$3" "$4"; }
make 25 7 ffv1 "$archive/day 1/take one.avi"
make 30000/1001 5 mjpeg "$archive/day 1/it's.AVI"
make 25 30 mpeg4 "$archive/day2/long.avi"
make 25 8 libx264 "$archive/day2/phone.MP4"

# What each file's stills must be: stillcutter-cli convert alone.
expected="$work/expected"
expect() {
  mkdir -p "$expected/$2"
  "$cli" convert -q "$archive/$1" "$expected/$2"
}
expect "day 1/take one.avi" "day 1/take one"
expect "day 1/it's.AVI" "day 1/it's"
expect "day2/long.avi" "day2/long"
expect "day2/phone.MP4" "day2/phone"
[[ $(find "$expected" -name '*.tif' | wc -l) == 50 ]] || fail "the reference holds $(find "$expected" -name '*.tif' | wc -l) stills, not 50"

same_stills() {  # $1: the output folder
  diff -r -x 'convert-archive.*' -x manifest.csv "$expected" "$1" >/dev/null || {
    diff -r -q -x 'convert-archive.*' -x manifest.csv "$expected" "$1" >&2 || true
    fail "$2: the stills differ from stillcutter-cli convert's"
  }
}

out="$work/out"
"$script" -j 2 --cli "$cli" "$archive" "$out" 2>"$work/err" || fail "two jobs: exit $? ($(cat "$work/err"))"
same_stills "$out" "two jobs"
[[ ! -s "$out/convert-archive.failed" ]] || fail "failures listed: $(cat "$out/convert-archive.failed")"
[[ $(tail -n +2 "$out/convert-archive.joblog" | wc -l) == 4 ]] || fail "the joblog does not hold four jobs"
# One manifest a file, beside its stills: a row a still.
manifest_rows() { tail -n +2 "$1/manifest.csv" | wc -l; }
[[ $(manifest_rows "$out/day2/long") == 30 ]] || fail "the manifest of long.avi holds $(manifest_rows "$out/day2/long") rows"

# An interrupted run: one still missing, one cut short. The rerun completes both.
rm "$out/day2/long/00,00,00,17.tif"
truncate -s 100 "$out/day 1/take one/00,00,00,03.tif"
"$script" -j 2 --cli "$cli" "$archive" "$out" 2>"$work/err" || fail "rerun: exit $? ($(cat "$work/err"))"
same_stills "$out" "rerun"
[[ $(manifest_rows "$out/day2/long") == 30 ]] || fail "the rerun's manifest holds $(manifest_rows "$out/day2/long") rows"

# Options after "--" reach every convert as they are.
outp="$work/out-png"
"$script" -j 2 --cli "$cli" "$archive" "$outp" -- --format png --names "{source} {frame}" 2>"$work/err" \
  || fail "passed options: exit $? ($(cat "$work/err"))"
[[ -f "$outp/day2/long/long 29.png" && -f "$outp/day 1/it's/it's 4.png" ]] \
  || fail "passed options: $(find "$outp" -name '*.png' | head -3)"
[[ $(find "$outp" -name '*.png' | wc -l) == 50 ]] || fail "passed options: $(find "$outp" -name '*.png' | wc -l) stills"

# A file that is no video, two folders down: listed, exit 1, neither a folder of its own nor
# the empty ones above it left; the others done all the same.
mkdir -p "$archive/day2/deep/er"
printf 'no video here' >"$archive/day2/deep/er/broken.avi"
out2="$work/out2"
if "$script" -j 2 --cli "$cli" "$archive" "$out2" 2>"$work/err"; then fail "a broken file: exit 0"; fi
[[ "$(cat "$out2/convert-archive.failed")" == "day2/deep/er/broken.avi" ]] \
  || fail "failed list: '$(cat "$out2/convert-archive.failed")'"
grep -q "'.*broken.avi' is not a kind of video file this program reads" "$work/err" || fail "no message for the broken file: $(cat "$work/err")"
[[ ! -e "$out2/day2/deep" ]] || fail "the broken file left folders: $(find "$out2/day2/deep")"
[[ ! -e "$out2/convert-archive.unfinished" ]] || fail "a run not interrupted listed unfinished files"
same_stills "$out2" "with a broken file"
rm -r "$archive/day2/deep"

# A DVD title in three parts: converted once, as its first part, which opens the whole title.
dvd="$work/dvd"
mkdir -p "$dvd/VIDEO_TS"
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=64x48:rate=25" -frames:v 30 -c:v mpeg2video -g 6 -f vob \
  "$work/title.vob"
packs=$(($(stat -c %s "$work/title.vob") / 2048))
# dd, not tail into head: head ending first would kill tail by SIGPIPE, and pipefail fail the test.
part() { dd if="$work/title.vob" of="$dvd/VIDEO_TS/VTS_01_$1.VOB" bs=2048 skip="$2" ${3:+count="$3"} status=none; }
part 1 0 $((packs / 3))
part 2 $((packs / 3)) $((packs / 3))
part 3 $((packs / 3 * 2))
outd="$work/out-dvd"
"$script" -j 2 --cli "$cli" "$dvd" "$outd" 2>"$work/err" || fail "a DVD title: exit $? ($(cat "$work/err"))"
[[ $(tail -n +2 "$outd/convert-archive.joblog" | wc -l) == 1 ]] || fail "a DVD title: not one job"
[[ $(find "$outd/VIDEO_TS/VTS_01_1" -name '*.tif' | wc -l) == 30 ]] \
  || fail "a DVD title: $(find "$outd" -name '*.tif' | wc -l) stills, not the title's 30"

# Jobs handed out through --sshlogin, with this machine as the login.
out3="$work/out3"
"$script" -S 2/: --cli "$cli" "$archive" "$out3" 2>"$work/err" || fail "--sshlogin: exit $? ($(cat "$work/err"))"
same_stills "$out3" "--sshlogin"

# Runs stopped by a signal, over five files in this order: one that is no video, two folders
# down; a short take of 5 frames; three long takes of 100 frames of noise coded with FFV1's range
# coder, which decodes slowly (about a second a take), so that two jobs are early in their takes
# when the first still of one appears.
big="$work/big"
bigref="$work/bigref"
mkdir -p "$big/a/b"
printf 'no video here' >"$big/a/b/broken.avi"
takes=()
make_take() {  # $1: the take's number, also the seed of its noise; $2: its frames
  ffmpeg -v error -nostdin -y -f lavfi \
    -i "testsrc2=size=160x120:rate=25,format=yuv444p16le,noise=alls=100:allf=t:all_seed=$1" \
    -frames:v "$2" -c:v ffv1 -coder 1 -context 1 "$big/take $1.avi"
  mkdir -p "$bigref/take $1"
  "$cli" convert -q "$big/take $1.avi" "$bigref/take $1"
}
pids=()
for i in 1 2 3 4; do
  make_take "$i" "$( ((i == 1)) && echo 5 || echo 100)" &
  pids+=($!)
  takes+=("take $i.avi")
done
for pid in "${pids[@]}"; do wait "$pid" || fail "making the takes"; done

# stopped_run OUT SIGNAL WHOM: runs the script over $big into OUT, two jobs at a time, in a
# session of its own with every signal at its default (as a terminal starts it). Once the
# broken file and the short take are logged and each of the two long takes under way has
# written a still, sends SIGNAL to the session's whole process group (WHOM "group", as Ctrl-C
# does) or to the script alone ("script"); sets rc.
stopped_run() {
  local out="$1" signal="$2" whom="$3"
  setsid env --default-signal "$script" -j 2 --cli "$cli" "$big" "$out" 2>"$work/err" &
  local pid=$!
  # Both long takes have written a still: parallel knows both jobs (a job it is still starting
  # when it is told to stop can slip past its stop and run on after it).
  until [[ $(grep -c $'^[12]\t' "$out/convert-archive.joblog" 2>/dev/null) == 2 &&
          -n "$(find "$out/take 2" -name '*.tif' -print -quit 2>/dev/null)" &&
          -n "$(find "$out/take 3" -name '*.tif' -print -quit 2>/dev/null)" ]]; do
    kill -0 "$pid" 2>/dev/null || fail "SIG$signal: the run ended before a still was written ($(cat "$work/err"))"
    sleep 0.02
  done
  [[ "$(ps -o pgid= -p "$pid" | tr -d ' ')" == "$pid" ]] || fail "the script does not lead its own process group"
  case "$whom" in
    group) kill -s "$signal" -- "-$pid" ;;
    script) kill -s "$signal" "$pid" ;;
  esac
  rc=0
  wait "$pid" || rc=$?
}

# Each way of stopping: the exit status the signal asks for; every job stopped; one
# "interrupted:" line whose counts add up with the failed file to all five; the failed list
# holding the broken file alone and no folder left for it; the unfinished list holding long
# takes only, as many as the line says; every take not in it complete, as many as the line says
# done. Whatever was written is whole: no still under its final name differs from
# stillcutter-cli's.
for stop in "INT group 130" "TERM script 143" "HUP script 129"; do
  read -r signal whom status <<<"$stop"
  out="$work/stopped-$signal"
  stopped_run "$out" "$signal" "$whom"
  what="SIG$signal to the $whom"
  [[ $rc == "$status" ]] || fail "$what: exit $rc, not $status ($(cat "$work/err"))"
  left="$(pgrep -af -- "$work/" || true)"
  [[ -z "$left" ]] || fail "$what: still running after the script ended: $left"
  [[ $(grep -c 'interrupted:' "$work/err") == 1 ]] || fail "$what: not one 'interrupted:' line: $(cat "$work/err")"
  line="$(grep 'interrupted:' "$work/err")"
  [[ "$line" =~ ^convert-archive:\ interrupted:\ ([0-9]+)\ files\ done,\ ([0-9]+)\ unfinished$ ]] \
    || fail "$what: '$line'"
  ndone=${BASH_REMATCH[1]} nunfinished=${BASH_REMATCH[2]}
  echo "$what: $line"
  ((ndone >= 1 && nunfinished >= 1 && ndone + nunfinished + 1 == 5)) || fail "$what: counts of '$line'"
  [[ "$(cat "$out/convert-archive.failed")" == "a/b/broken.avi" ]] \
    || fail "$what: failed list '$(cat "$out/convert-archive.failed")'"
  [[ ! -e "$out/a" ]] || fail "$what: the broken file left folders: $(find "$out/a")"
  mapfile -t unfinished <"$out/convert-archive.unfinished"
  [[ ${#unfinished[@]} == "$nunfinished" ]] || fail "$what: ${#unfinished[@]} files listed unfinished, not $nunfinished"
  declare -A listed=()
  for entry in "${unfinished[@]}"; do
    [[ "$entry" == "take "[2-4]".avi" && -z "${listed[$entry]-}" ]] || fail "$what: '$entry' listed unfinished"
    listed[$entry]=1
  done
  complete=0
  for take in "${takes[@]}"; do
    [[ -z "${listed[$take]-}" ]] || continue
    diff -r -x manifest.csv "$bigref/${take%.avi}" "$out/${take%.avi}" >/dev/null || fail "$what: '$take' neither complete nor listed"
    complete=$((complete + 1))
  done
  [[ $complete == "$ndone" ]] || fail "$what: $complete files complete, not $ndone"
  unset listed
  while IFS= read -r -d '' still; do
    cmp -s "$still" "$bigref/${still#"$out/"}" || fail "$what: '${still#"$out/"}' is not the still it should be"
  done < <(find "$out" -name '*.tif' -print0)
done

# A rerun after the Ctrl-C, the broken file gone, completes every take (the stills of each, all
# of them as stillcutter-cli writes them alone) and leaves no unfinished list.
rm -r "$big/a"
out="$work/stopped-INT"
"$script" -j 2 --cli "$cli" "$big" "$out" 2>"$work/err" || fail "rerun after SIGINT: exit $? ($(cat "$work/err"))"
diff -r -x 'convert-archive.*' -x manifest.csv "$bigref" "$out" >/dev/null || {
  diff -r -q -x 'convert-archive.*' -x manifest.csv "$bigref" "$out" >&2 || true
  fail "rerun after SIGINT: the stills differ from stillcutter-cli convert's"
}
[[ ! -e "$out/convert-archive.unfinished" ]] || fail "rerun after SIGINT: the unfinished list stayed"
[[ ! -s "$out/convert-archive.failed" ]] || fail "rerun after SIGINT: failures listed"

# Usage errors exit 2.
set +e
"$script" --cli "$cli" "$archive" >/dev/null 2>&1; [[ $? == 2 ]] || fail "one operand: not exit 2"
"$script" --frobnicate "$archive" "$out" >/dev/null 2>&1; [[ $? == 2 ]] || fail "unknown option: not exit 2"
set -e

# Two files that would share an output folder: refused before anything is converted.
clash="$work/clash"
mkdir -p "$clash"
make 25 3 ffv1 "$clash/take.avi"
make 25 3 libx264 "$clash/take.mkv"
set +e
"$script" --cli "$cli" "$clash" "$work/clash-out" 2>"$work/err"
status=$?
set -e
((status == 2)) || fail "a clash: exit $status, not 2"
grep -q "would share an output folder.*'take.avi' and 'take.mkv'" "$work/err" || fail "a clash: $(cat "$work/err")"
[[ -z $(find "$work/clash-out" -name '*.tif' 2>/dev/null) ]] || fail "a clash: stills were written"
echo "convert-archive: all checks passed"
