#!/usr/bin/env bash
# scripts/convert-archive.sh over a folder of three small files, two jobs at a time: every
# still as stillcutter-cli convert writes it alone, each file in a folder of its own; a rerun
# after an interruption completes what is missing; a file that fails is listed and leaves
# nothing behind; the --sshlogin path (this machine as ":") gives the same.
#   convert_archive_test.sh STILLCUTTER_CLI CONVERT_ARCHIVE_SCRIPT
set -euo pipefail
cli="$1"
script="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

archive="$work/archive"
mkdir -p "$archive/day 1" "$archive/day2"
make() { ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=64x48:rate=$1" -frames:v "$2" -c:v "$3" "$4"; }
make 25 7 ffv1 "$archive/day 1/take one.avi"
make 30000/1001 5 mjpeg "$archive/day 1/it's.AVI"
make 25 30 mpeg4 "$archive/day2/long.avi"

# What each file's stills must be: stillcutter-cli convert alone.
expected="$work/expected"
expect() {
  mkdir -p "$expected/$2"
  "$cli" convert -q "$archive/$1" "$expected/$2"
}
expect "day 1/take one.avi" "day 1/take one"
expect "day 1/it's.AVI" "day 1/it's"
expect "day2/long.avi" "day2/long"
[[ $(find "$expected" -name '*.tif' | wc -l) == 42 ]] || fail "the reference holds $(find "$expected" -name '*.tif' | wc -l) stills, not 42"

same_stills() {  # $1: the output folder
  diff -r -x 'convert-archive.*' "$expected" "$1" >/dev/null || {
    diff -r -q -x 'convert-archive.*' "$expected" "$1" >&2 || true
    fail "$2: the stills differ from stillcutter-cli convert's"
  }
}

out="$work/out"
"$script" -j 2 --cli "$cli" "$archive" "$out" 2>"$work/err" || fail "two jobs: exit $? ($(cat "$work/err"))"
same_stills "$out" "two jobs"
[[ ! -s "$out/convert-archive.failed" ]] || fail "failures listed: $(cat "$out/convert-archive.failed")"
[[ $(tail -n +2 "$out/convert-archive.joblog" | wc -l) == 3 ]] || fail "the joblog does not hold three jobs"

# An interrupted run: one still missing, one cut short. The rerun completes both.
rm "$out/day2/long/00,00,00,17.tif"
truncate -s 100 "$out/day 1/take one/00,00,00,03.tif"
"$script" -j 2 --cli "$cli" "$archive" "$out" 2>"$work/err" || fail "rerun: exit $? ($(cat "$work/err"))"
same_stills "$out" "rerun"

# A file that is no video: listed, exit 1, no folder of its own; the others done all the same.
printf 'no video here' >"$archive/day2/broken.avi"
out2="$work/out2"
if "$script" -j 2 --cli "$cli" "$archive" "$out2" 2>"$work/err"; then fail "a broken file: exit 0"; fi
[[ "$(cat "$out2/convert-archive.failed")" == "day2/broken.avi" ]] \
  || fail "failed list: '$(cat "$out2/convert-archive.failed")'"
grep -q "cannot read the video stream of '.*broken.avi'" "$work/err" || fail "no message for the broken file: $(cat "$work/err")"
[[ ! -e "$out2/day2/broken" ]] || fail "the broken file left a folder"
same_stills "$out2" "with a broken file"
rm "$archive/day2/broken.avi"

# Jobs handed out through --sshlogin, with this machine as the login.
out3="$work/out3"
"$script" -S 2/: --cli "$cli" "$archive" "$out3" 2>"$work/err" || fail "--sshlogin: exit $? ($(cat "$work/err"))"
same_stills "$out3" "--sshlogin"

# Usage errors exit 2.
set +e
"$script" --cli "$cli" "$archive" >/dev/null 2>&1; [[ $? == 2 ]] || fail "one operand: not exit 2"
"$script" --frobnicate "$archive" "$out" >/dev/null 2>&1; [[ $? == 2 ]] || fail "unknown option: not exit 2"
set -e
echo "convert-archive: all checks passed"
