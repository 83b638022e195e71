#!/usr/bin/env bash
# Converts every AVI file under a folder with stillcutter-cli, one job a file, spread with GNU
# parallel over the cores of this machine or, with --sshlogin, over several machines.
#
#   scripts/convert-archive.sh [-j JOBS] [-S LOGIN]... [--cli PROGRAM] ARCHIVE OUT
#
# Each file's stills go into a folder of their own: ARCHIVE/a/b/take.avi -> OUT/a/b/take/.
# Run it again after an interruption: stills that are complete are kept (--skip-existing), so
# only what is missing is decoded and written. OUT/convert-archive.failed lists the files that
# failed (one path a line, relative to ARCHIVE), OUT/convert-archive.joblog is parallel's own
# log of every job (host, run time, exit status); the programs' messages go to standard error.
#
#   -j JOBS          jobs at a time on each machine (parallel's -j: a number, or 100% for one
#                    a core, the default)
#   -S LOGIN         a machine to run jobs on, as parallel's --sshlogin takes it ("host",
#                    "user@host", "4/host" for four jobs there, ":" for this machine); may be
#                    given again. Every machine needs stillcutter-cli and must see ARCHIVE and
#                    OUT under the same paths (a shared file system).
#   --cli PROGRAM    the stillcutter-cli to run (default: stillcutter-cli on the PATH)
#
# Exit status: 0 when every file was converted, 1 when some failed, 2 on a usage error.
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
(($# == 2)) || usage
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

list="$OUT/convert-archive.files"   # this run's files, NUL-separated, in parallel's order
joblog="$OUT/convert-archive.joblog"
failed="$OUT/convert-archive.failed"
(cd -- "$ARCHIVE" && find . -type f -iname '*.avi' -printf '%P\0' | LC_ALL=C sort -z) >"$list"
mapfile -d '' files <"$list"
if ((${#files[@]} == 0)); then
  echo "convert-archive: no AVI files under '$ARCHIVE'" >&2
  : >"$failed"
  exit 0
fi

# {} is the file's path below ARCHIVE, {.} the same without its extension; parallel quotes
# both for the shell. A file that fails leaves no empty folder behind.
status=0
parallel -0 --arg-file "$list" --jobs "$jobs" "${logins[@]}" --env ARCHIVE --env OUT --env CLI \
  --joblog "$joblog" --halt never \
  'mkdir -p -- "$OUT"/{.} && "$CLI" convert --skip-existing -q -- "$ARCHIVE"/{} "$OUT"/{.} ||
   { rmdir -- "$OUT"/{.} 2>/dev/null; exit 1; }' \
  || status=$?

# The joblog names jobs by their place in the list: the files that failed, from there.
: >"$failed"
while IFS=$'\t' read -r seq _host _start _runtime _send _receive exitval signal _command; do
  [[ "$seq" =~ ^[0-9]+$ ]] || continue
  if [[ "$exitval" != 0 || "$signal" != 0 ]]; then
    printf '%s\n' "${files[seq - 1]}" >>"$failed"
  fi
done <"$joblog"

nfailed=$(wc -l <"$failed")
if ((nfailed > 0 || status != 0)); then
  echo "convert-archive: $nfailed of ${#files[@]} files failed; see $failed" >&2
  exit 1
fi
echo "convert-archive: ${#files[@]} files converted into $OUT" >&2
