#!/usr/bin/env bash
# Converts every video file of a kind stillcutter-cli reads (the extensions its --video-kinds
# lists, in any case) under a folder with it,
# one job a file, spread with GNU parallel over the cores of this machine or, with --sshlogin,
# over several machines.
#
#   scripts/convert-archive.sh [-j JOBS] [-S LOGIN]... [--cli PROGRAM] ARCHIVE OUT [-- OPTIONS...]
#
# OPTIONS after "--" go to every stillcutter-cli convert as they are (--format png, --names
# PATTERN, --provenance, picture options, ...).
# Each file's stills go into a folder of their own: ARCHIVE/a/b/take.avi -> OUT/a/b/take/, with
# the manifest of its stills beside them (OUT/a/b/take/manifest.csv: one row a still). Two
# files that would share one (take.avi and take.mp4 side by side) are refused before anything
# is converted (exit status 2).
# Run it again after an interruption: stills that are complete are kept (--skip-existing), so
# only what is missing is decoded and written. OUT/convert-archive.failed lists the files that
# failed (one path a line, relative to ARCHIVE; a file that fails leaves no empty folder),
# OUT/convert-archive.joblog is parallel's own log of every job (host, run time, exit status);
# the programs' messages go to standard error.
#
# Ctrl-C (SIGINT), SIGTERM or SIGHUP stops every job: each stillcutter-cli finishes the still
# in hand and stops, the script prints "interrupted: N files done, M unfinished" and lists the
# files not converted (M: those cut short and those never started) in
# OUT/convert-archive.unfinished, in the same form as the failed ones. Running it again
# completes them; a run that converts every file removes that list.
#
#   -j JOBS          jobs at a time on each machine (parallel's -j: a number, or 100% for one
#                    a core, the default)
#   -S LOGIN         a machine to run jobs on, as parallel's --sshlogin takes it ("host",
#                    "user@host", "4/host" for four jobs there, ":" for this machine); may be
#                    given again. Every machine needs stillcutter-cli and must see ARCHIVE and
#                    OUT under the same paths (a shared file system).
#   --cli PROGRAM    the stillcutter-cli to run (default: stillcutter-cli on the PATH)
#
# Exit status: 0 when every file was converted, 1 when some failed, 2 on a usage error, 130
# when interrupted by SIGINT, 143 by SIGTERM, 129 by SIGHUP.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
  exit 2
}

jobs="100%"
logins=()
cli="stillcutter-cli"
while (($#)); do
  case "$1" in
    -j|--jobs) (($# >= 2)) || usage; jobs="$2"; shift 2 ;;
    -S|--sshlogin) (($# >= 2)) || usage; logins+=(--sshlogin "$2"); shift 2 ;;
    --cli) (($# >= 2)) || usage; cli="$2"; shift 2 ;;
    -h|--help) usage ;;
    --) shift; break ;;
    -*) echo "convert-archive: unknown option '$1'" >&2; usage ;;
    *) break ;;
  esac
done
(($# >= 2)) || usage
archive_arg=$1 out_arg=$2
shift 2
if (($#)); then
  [[ "$1" == "--" ]] || { echo "convert-archive: options for convert go after '--'" >&2; usage; }
  shift
fi
# The options for convert, quoted for the jobs' shell (which also keeps parallel's replacement
# strings out of them: a brace comes out as "\{").
convert_options=""
((!$#)) || convert_options=$(printf ' %q' "$@")
set -- "$archive_arg" "$out_arg"
command -v parallel >/dev/null || {
  echo "convert-archive: GNU parallel is not installed (Debian: apt-get install parallel)" >&2
  exit 1
}
[[ -d "$1" ]] || { echo "convert-archive: '$1' is not a folder" >&2; exit 1; }
mkdir -p -- "$2"
ARCHIVE="$(cd -- "$1" && pwd)"
OUT="$(cd -- "$2" && pwd)"
# A program given by path is run by that absolute path on every machine.
if [[ "$cli" == */* ]]; then CLI="$(cd -- "$(dirname -- "$cli")" && pwd)/$(basename -- "$cli")"; else CLI="$cli"; fi
export ARCHIVE OUT CLI

# A stop signal is noted here and passed on to parallel as INT, which it answers at once by
# stopping its jobs (their process groups get TERM: stillcutter-cli finishes the still in hand
# and exits) and then exiting; what was done is counted once it has. parallel runs in a process
# group of its own, so that a Ctrl-C at the terminal, which reaches this script's whole group,
# reaches parallel once, from here, just as a signal sent to this script alone does.
interrupted=0   # the exit status a stop signal asks for (128 + its number), 0 while none came
parallel_pid=
stop() {
  interrupted=$1
  [[ -z "$parallel_pid" ]] || kill -INT "$parallel_pid" 2>/dev/null || true
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP   # the terminal closed: parallel, in a group of its own, would not hear of it

list="$OUT/convert-archive.files"   # this run's files, NUL-separated, in parallel's order
joblog="$OUT/convert-archive.joblog"
failed="$OUT/convert-archive.failed"
unfinished="$OUT/convert-archive.unfinished"
# Listed with the stop signals ignored, so that a Ctrl-C now still leaves the whole list.
# The extensions of the kinds of video file the program reads, from the program itself.
names=()
for ext in $("$CLI" --video-kinds | cut -f2); do
  names+=(${names[@]:+-o} -iname "*.$ext")
done
((${#names[@]})) || { echo "convert-archive: '$CLI --video-kinds' lists no kind of video file" >&2; exit 1; }
(trap '' INT TERM HUP
 cd -- "$ARCHIVE" && find . -type f \( "${names[@]}" \) -printf '%P\0' | LC_ALL=C sort -z) >"$list"
mapfile -d '' listed <"$list"
# A DVD title's parts after the first (VTS_nn_2.VOB ...) are converted with part 1, which opens
# the whole title: each title once.
files=()
for f in "${listed[@]}"; do
  name=${f##*/}
  if [[ ${name^^} =~ ^VTS_[0-9][0-9]_[2-9]\.VOB$ ]]; then
    first="${f%/*}"
    [[ $f == */* ]] || first=.
    first="$first/${name:0:7}1${name:8}"
    [[ -f "$ARCHIVE/$first" ]] && continue
  fi
  files+=("$f")
done
if ((${#files[@]} != ${#listed[@]})); then
  printf '%s\0' "${files[@]}" >"$list"
fi
# Files whose names differ in their extension alone would write into the same folder.
declare -A stems=()
clashes=()
for f in "${files[@]}"; do
  if [[ -n "${stems[${f%.*}]:-}" ]]; then clashes+=("'${stems[${f%.*}]}' and '$f'"); else stems[${f%.*}]=$f; fi
done
if ((${#clashes[@]})); then
  echo "convert-archive: these files would share an output folder (rename one of each): ${clashes[*]}" >&2
  exit 2
fi
if ((${#files[@]} == 0 && interrupted == 0)); then
  echo "convert-archive: no video files under '$ARCHIVE'" >&2
  : >"$failed"
  rm -f -- "$unfinished"
  exit 0
fi

# {} is the file's path below ARCHIVE, {.} the same without its extension; parallel quotes
# both for the shell. The program replaces the job's shell, so that the job's exit status and
# signal are its own and a stop signal to the job reaches it alone. The log of an earlier run
# goes first: every job this run does not log counts as not done.
rm -f -- "$joblog"
status=0
if ((interrupted == 0)); then
  set -m
  parallel -0 --arg-file "$list" --jobs "$jobs" "${logins[@]}" --env ARCHIVE --env OUT --env CLI \
    --joblog "$joblog" --halt never --termseq TERM,5000,KILL,25 \
    'mkdir -p -- "$OUT"/{.} && exec "$CLI" convert --skip-existing -q'"$convert_options"' --manifest "$OUT"/{.}/manifest.csv -- "$ARCHIVE"/{} "$OUT"/{.}' \
    </dev/null &
  parallel_pid=$!
  set +m
  ((interrupted == 0)) || kill -INT "$parallel_pid" 2>/dev/null || true
  wait "$parallel_pid" || status=$?
  # A stop signal ends the wait early: wait on until parallel has stopped every job and exited.
  while ((interrupted)) && kill -0 "$parallel_pid" 2>/dev/null; do
    wait "$parallel_pid" || true
  done
fi

# The joblog names jobs by their place in the list. Once interrupted, a job ended by a signal
# or by the program's own answer to one (an exit status above 128) is unfinished, not failed;
# parallel leaves the jobs it stopped out of the log.
declare -A outcome=()
if [[ -f "$joblog" ]]; then
  while IFS=$'\t' read -r seq _host _start _runtime _send _receive exitval signal _command; do
    [[ "$seq" =~ ^[0-9]+$ && "$exitval" =~ ^-?[0-9]+$ && "$signal" =~ ^[0-9]+$ ]] || continue
    if ((exitval == 0 && signal == 0)); then
      outcome[$seq]="done"
    elif ((interrupted && (signal != 0 || exitval > 128 || exitval < 0))); then
      outcome[$seq]=unfinished
    else
      outcome[$seq]=failed
    fi
  done <"$joblog"
fi

# Removes the folder made for a file that was not converted, and its parents up to OUT, as long
# as they are empty.
prune() {
  local folder="$OUT/$1"
  while [[ "$folder" != "$OUT" ]] && rmdir -- "$folder" 2>/dev/null; do folder="${folder%/*}"; done
}

ndone=0
failed_files=()
unfinished_files=()
for i in "${!files[@]}"; do
  case "${outcome[$((i + 1))]:-unfinished}" in
    "done") ndone=$((ndone + 1)); continue ;;
    failed) failed_files+=("${files[i]}") ;;
    unfinished) unfinished_files+=("${files[i]}") ;;
  esac
  prune "${files[i]%.*}"
done
: >"$failed"
((${#failed_files[@]} == 0)) || printf '%s\n' "${failed_files[@]}" >"$failed"
if ((${#unfinished_files[@]})); then
  printf '%s\n' "${unfinished_files[@]}" >"$unfinished"
else
  rm -f -- "$unfinished"
fi

if ((${#failed_files[@]})); then
  echo "convert-archive: ${#failed_files[@]} of ${#files[@]} files failed; see $failed" >&2
fi
if ((interrupted)); then
  echo "convert-archive: interrupted: $ndone files done, ${#unfinished_files[@]} unfinished" >&2
  exit "$interrupted"
fi
if ((${#unfinished_files[@]})); then
  echo "convert-archive: parallel ended (exit $status) with ${#unfinished_files[@]} of" \
    "${#files[@]} files not converted; see $unfinished" >&2
  exit 1
fi
if ((${#failed_files[@]})); then exit 1; fi
if ((status != 0)); then
  echo "convert-archive: parallel ended with exit status $status" >&2
  exit 1
fi
echo "convert-archive: ${#files[@]} files converted into $OUT" >&2
