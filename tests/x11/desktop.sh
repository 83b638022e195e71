#!/usr/bin/env bash
# The program on the desktop, in real windows: `Stillcutter FILE` opens the file (its frames
# and frame 0 on show), a file dropped on the window over X drag-and-drop opens it (a drop of
# two files is refused), and after a restart the output folder and the folder of the file
# opened last come back; a remembered output folder that has gone falls back to the default.
# Arguments the program does not take are named on standard error.
#
# Usage: desktop.sh BUILD_DIR   (DISPLAY names an X server without a window manager.)
set -euo pipefail

build=$(cd "${1:?usage: desktop.sh BUILD_DIR}" && pwd)
program=$build/Stillcutter
drop=$build/tests/xdnd_drop
cli=$build/stillcutter-cli
for tool in "$program" "$drop" "$cli"; do
  [[ -x $tool ]] || { echo "FAIL: no $tool" >&2; exit 1; }
done
[[ -n ${DISPLAY:-} ]] || { echo "FAIL: DISPLAY is not set" >&2; exit 1; }

. "$(dirname "$0")/window_helpers.bash"
begin_work desktop

MAIN=(677 431)  # the main dialog's template, in dialog units

# A fresh settings file that holds only the accepted agreement, and a home of the test's own
# without a Pictures folder: the default output folder is then the home folder.
export XDG_CONFIG_HOME=$work/config HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Orvanne" "$HOME" "$XDG_RUNTIME_DIR" "$work/videos" "$work/more" \
  "$work/out" "$work/saved" "$work/elsewhere"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Stillcutter]\nEULA=32322\n' >"$XDG_CONFIG_HOME/Orvanne/Stillcutter.conf"
unset QT_QPA_PLATFORM

first=$work/videos/first.avi
second=$work/more/second.avi
ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30 \
  -c:v ffv1 -pix_fmt bgr0 "$first"
ffmpeg -nostdin -y -v error -f lavfi -i mandelbrot=size=160x120:rate=25 -frames:v 20 \
  -c:v ffv1 -pix_fmt bgr0 "$second"
"$cli" frame "$first" 0 "$work/first-0.tif" -q
"$cli" frame "$second" 0 "$work/second-0.tif" -q

# Starts the program from a folder of no interest, with these arguments.
start() {
  (cd "$work/elsewhere" && exec "$program" "$@") >"$work/program.log" 2>&1 &
  app_pid=$!
  main=$(wait_window Stillcutter 600 400)
}

# Exit, and the program's end.
leave() {
  click_control "$main" "${MAIN[@]}" 5 340 50 14
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Exit"
  wait "$app_pid" || fail "the program ended with status $?"
  app_pid=
}

# Save Just This Frame under the typed name (a bare name lands where the dialog starts); waits
# for the file.
save_as() {
  local typed=$1 file=$2
  click_control "$main" "${MAIN[@]}" 375 415 81 14
  answer_file_dialog "Save As" "$typed"
  for _ in $(seq 100); do [[ -s $file ]] && break; sleep 0.1; done
  [[ -s $file ]] || fail "Save Just This Frame wrote no $file"
}

# --- 1. Stillcutter FILE --------------------------------------------------------------------
start "$first"
save_as "$work/saved/given" "$work/saved/given.tif"
cmp -s "$work/saved/given.tif" "$work/first-0.tif" || fail "the frame on show is not frame 0 of first.avi"

# The frame count: Start Conversion with the range the open filled in writes all 30 frames
# into the output folder picked here.
click_control "$main" "${MAIN[@]}" 65 5 81 14
answer_file_dialog "Choose a directory to put the TIFF files in." "$work/out"
click_control "$main" "${MAIN[@]}" 5 310 75 14
for _ in $(seq 300); do
  (($(ls "$work/out" | grep -c '\.tif$') == 30)) && [[ -f $work/out/00,00,01,04.tif ]] && break
  sleep 0.1
done
(($(ls "$work/out" | grep -c '\.tif$') == 30)) || fail "the run wrote $(ls "$work/out" | wc -l) stills, not 30"
sleep 1  # the run's end: the last frame, the beeps
cmp -s "$work/out/00,00,00,00.tif" "$work/first-0.tif" || fail "the run's first still is not frame 0"

# --- 2. a drop -------------------------------------------------------------------------------
# Two files at once: refused, the open file stays.
set +e
"$drop" "$main" 300 200 "file://$first" "file://$second" >"$work/drop.log" 2>&1
status=$?
set -e
((status == 3)) || fail "a drop of two files: xdnd_drop says $(cat "$work/drop.log") ($status)"
# One file, over the start-frame box: the window takes it and opens it.
eval "$(xdotool getwindowgeometry --shell "$main")"
bx=$(((2 * 5 + 77) * WIDTH / (2 * MAIN[0]))) by=$(((2 * 150 + 16) * HEIGHT / (2 * MAIN[1])))
"$drop" "$main" "$bx" "$by" "file://$second" >"$work/drop.log" 2>&1 ||
  fail "the drop of second.avi: $(cat "$work/drop.log")"
sleep 1
save_as "$work/saved/dropped" "$work/saved/dropped.tif"
cmp -s "$work/saved/dropped.tif" "$work/second-0.tif" || fail "after the drop the frame on show is not frame 0 of second.avi"
leave

# --- 3. after a restart: the folders come back ------------------------------------------------
start
# The Open dialog starts in the folder of the file opened last (second.avi's): a bare name
# opens it from there.
click_control "$main" "${MAIN[@]}" 5 5 50 14
answer_file_dialog Open "second.avi"
sleep 1
# The save dialog starts in the remembered output folder.
save_as "remembered" "$work/out/remembered.tif"
cmp -s "$work/out/remembered.tif" "$work/second-0.tif" || fail "the Open dialog did not open second.avi from its folder"
leave

# --- 4. the remembered output folder has gone: the default (the home folder here) -------------
rm -rf "$work/out"
start "$first"
save_as "fallback" "$HOME/fallback.tif"
[[ ! -e $work/out ]] || fail "the gone output folder was made again"
leave

# --- 5. arguments it does not take: named, and the dialog starts without a file -----------------
start "$first" "$second"
grep -q "^Stillcutter: 2 files given, it opens one (usage: Stillcutter \[FILE\]); the dialog starts without a file$" \
  "$work/program.log" || fail "two files: the program said: $(cat "$work/program.log")"
leave
start --frobnicate
grep -q "^Stillcutter: unknown option '--frobnicate'" "$work/program.log" ||
  fail "an unknown option: the program said: $(cat "$work/program.log")"
leave
echo "desktop passed"
