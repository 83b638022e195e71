# Shared by the real-window tests (sourced): finding windows, clicking controls given in dialog
# units, answering file dialogs by typing. They expect $build (the build folder) and $work (a
# scratch folder) to be set, and DISPLAY to name an X server without a window manager (the
# keyboard then goes to the window under the pointer, so the pointer is moved there first).

# Makes the scratch folder $work, removed at the end together with the program under test if
# it still runs ($app_pid).
begin_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/stillcutter-$1.XXXXXX")
  app_pid=
  trap 'end_work' EXIT
}
end_work() {
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  echo "windows on the display:" >&2
  xwininfo -root -tree | grep '"' >&2 || true
  import -window root "$build/${0##*/}_failure.png" 2>/dev/null &&
    echo "screenshot: $build/${0##*/}_failure.png" >&2
  exit 1
}

# The visible window whose title is exactly $1 and that is at least $2 x $3 pixels.
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if ((WIDTH >= $2 && HEIGHT >= $3)); then echo "$id"; return 0; fi
  done
  return 1
}

# Waits up to 20 s for that window; prints its id.
wait_window() {
  local id
  for _ in $(seq 200); do
    if id=$(find_window "$@"); then echo "$id"; return 0; fi
    sleep 0.1
  done
  fail "no window \"$1\" appeared"
}

wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Clicks the centre of a control given in dialog units (x, y, cx, cy) of a dialog whose
# template is TW x TH units: the window's own size gives the units' size in pixels.
click_control() {
  local win=$1 tw=$2 th=$3 x=$4 y=$5 cx=$6 cy=$7
  eval "$(xdotool getwindowgeometry --shell "$win")"
  local px=$(((2 * x + cx) * WIDTH / (2 * tw)))
  local py=$(((2 * y + cy) * HEIGHT / (2 * th)))
  xdotool mousemove --window "$win" "$px" "$py"
  sleep 0.2
  xdotool click 1
}

# Types a full path into the file-name field of the file dialog titled $1 and confirms it.
answer_file_dialog() {
  local title=$1 path=$2 dlg
  dlg=$(wait_window "$title" 200 150)
  xdotool mousemove --window "$dlg" 20 20
  sleep 0.3
  xdotool type --delay 5 "$path"
  sleep 0.3
  xdotool key Return
  # A completion list may take the first Return.
  if ! wait_gone "$title"; then
    xdotool key Return
    wait_gone "$title" || fail "the dialog \"$title\" did not accept $path"
  fi
}

