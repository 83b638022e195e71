#!/usr/bin/env bash
# The bash completion of stillcutter-cli: for a table of command lines (the cursor at the end),
# the replies its completion function gives, in a plain shell without the bash-completion
# package. The words bash hands the function are made here as bash makes them: split at blanks
# outside quotes, and at "=" and ":" (the separators as words of their own).
# Usage: bash_completion_test.sh COMPLETION_FILE
set -uo pipefail

file=${1:?usage: bash_completion_test.sh COMPLETION_FILE}
# shellcheck source=/dev/null
source "$file" || { echo "FAIL: cannot source $file" >&2; exit 1; }
if declare -F _init_completion >/dev/null || declare -F _filedir >/dev/null; then
  echo "FAIL: the bash-completion package's helpers are loaded: this test checks the script without them" >&2
  exit 1
fi
spec=$(complete -p stillcutter-cli 2>/dev/null) || { echo "FAIL: $file registers no completion for stillcutter-cli" >&2; exit 1; }
[[ $spec == *"-F _stillcutter_cli "* ]] || { echo "FAIL: unexpected registration: $spec" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir sub other home
touch clip.avi CLIP2.AVI mixed.Avi 'my clip.avi' notes.txt still.tif a:b.tif sub/inner.avi home/h.avi ./-x.avi \
  phone.mp4 take.MOV rec.mkv web.Webm cam.m4v ring.3gp ring2.3G2 tape.MXF lecture.wmv talk.Asf tape.dv old.DIF
export HOME=$scratch/home

default_breaks=$' \t\n"\'><=;|&(:'
failures=0

# COMP_WORDS for `line` as bash splits it with the separators of COMP_WORDBREAKS.
split_words() {
  local line=$1 word="" quote="" c i
  words=()
  local had=0  # a word is under way, even an empty one
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
      word+=$c
      [[ $c == "$quote" ]] && quote=""
    elif [[ $c == \\ ]]; then
      word+=$c${line:i+1:1}
      ((i++))
      had=1
    elif [[ $c == [\'\"] ]]; then
      word+=$c
      quote=$c
      had=1
    elif [[ $c == [[:blank:]] ]]; then
      ((had)) && words+=("$word")
      word=""
      had=0
    elif [[ $c == [=:] && $COMP_WORDBREAKS == *"$c"* ]]; then
      ((had)) && words+=("$word")
      words+=("$c")
      word=""
      had=0
    else
      word+=$c
      had=1
    fi
  done
  # The word under the cursor: the one under way, or an empty one after a blank.
  if ((had)); then
    words+=("$word")
  elif [[ $line == *[[:blank:]] ]]; then
    words+=("")
  fi
}

# check LINE [EXPECTED REPLY...]: the replies for LINE, in any order, are exactly these.
check() {
  local line=$1
  shift
  split_words "$line"
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _stillcutter_cli stillcutter-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  want=$( (($#)) && printf '%s\n' "$@" | LC_ALL=C sort)
  if [[ $got != "$want" ]]; then
    echo "FAIL: [$line] (words: $(printf '<%s>' "${COMP_WORDS[@]}"))" >&2
    echo "  expected: $(printf '[%s] ' "$@")" >&2
    echo "  got:      $(printf '[%s] ' "${COMPREPLY[@]}")" >&2
    failures=$((failures + 1))
  fi
}

COMP_WORDBREAKS=$default_breaks
every_command=(--help -h --version --quiet -q --progress --no-index-cache --video-kinds)
picture=(--deinterlace --deinterlace=all --field-order --square-pixels --sar --depth --hdr --keep-orientation)
still=(--format --quality --chroma --provenance)
all_options=("${every_command[@]}" --start --end --start-time --end-time --every --frames --times --keyframes
             --scenes --sharpest --sharpest-every --skip-duplicates --list --json --skip-existing --names
             --manifest "${picture[@]}" "${still[@]}")
avi_and_folders=(clip.avi CLIP2.AVI mixed.Avi 'my clip.avi' -x.avi phone.mp4 take.MOV rec.mkv web.Webm cam.m4v
                 ring.3gp ring2.3G2 tape.MXF lecture.wmv talk.Asf tape.dv old.DIF sub other home)

# The commands, and the options before a command.
check 'stillcutter-cli ' info convert frame
check 'stillcutter-cli c' convert
check 'stillcutter-cli -' "${all_options[@]}"
check 'stillcutter-cli --v' --version --video-kinds
check 'stillcutter-cli --quiet f' frame
check 'stillcutter-cli explode ' 

# Each command's options.
check 'stillcutter-cli info -' "${every_command[@]}" --json
check 'stillcutter-cli info clip.avi --' --help --version --quiet --progress --no-index-cache --video-kinds --json
check 'stillcutter-cli convert --s' --start --start-time --scenes --sharpest --sharpest-every --skip-duplicates \
    --skip-existing --square-pixels --sar
check 'stillcutter-cli convert clip.avi sub --e' --end --end-time --every
check 'stillcutter-cli convert --p' --progress --provenance
check 'stillcutter-cli convert --m' --manifest
check 'stillcutter-cli convert clip.avi sub --l' --list
check 'stillcutter-cli convert --t' --times
check 'stillcutter-cli convert clip.avi sub --j' --json
check 'stillcutter-cli frame clip.avi 3 out.tif --fr' 
check 'stillcutter-cli convert clip.avi sub --k' --keyframes --keep-orientation
check 'stillcutter-cli frame --' --help --version --quiet --progress --no-index-cache --video-kinds "${picture[@]}" "${still[@]}"
check 'stillcutter-cli frame clip.avi 3 out.tif --de' --deinterlace --deinterlace=all --depth
check 'stillcutter-cli frame --json' 
check 'stillcutter-cli frame --n' --no-index-cache
check 'stillcutter-cli info --dep' 
check 'stillcutter-cli info --f' 
check 'stillcutter-cli explode --' --help --version --quiet --progress --no-index-cache --video-kinds

# Option values: the fixed ones, after a blank or an "=".
check 'stillcutter-cli frame clip.avi 3 out.tif --deinterlace=' all
check 'stillcutter-cli frame --deinterlace=a' all
check 'stillcutter-cli frame --deinterlace=x' 
check 'stillcutter-cli frame --field-order ' tff bff
check 'stillcutter-cli convert --field-order b' bff
check 'stillcutter-cli convert clip.avi sub --field-order=' tff bff
check 'stillcutter-cli frame --field-order=t' tff
check 'stillcutter-cli frame --depth ' 8 16
check 'stillcutter-cli frame --depth=1' 16
check 'stillcutter-cli frame --hdr ' sdr keep as-stored
check 'stillcutter-cli convert clip.avi sub --hdr=a' as-stored
check 'stillcutter-cli convert --start ' 
check 'stillcutter-cli convert --every=' 
check 'stillcutter-cli convert --start-time 00:' 
check 'stillcutter-cli frame --square-pixels --sar 16:' 
check 'stillcutter-cli frame --format ' tiff tiff-deflate png jpeg
check 'stillcutter-cli convert clip.avi sub --format=t' tiff tiff-deflate
check 'stillcutter-cli frame --chroma ' 444 420
check 'stillcutter-cli frame --chroma=4' 444 420
check 'stillcutter-cli frame --quality ' 
check 'stillcutter-cli convert --names ' 
check 'stillcutter-cli convert --format png clip.avi s' sub
# --manifest's FILE: any file or folder, after a blank or an "=".
check 'stillcutter-cli convert --manifest s' still.tif sub
check 'stillcutter-cli convert clip.avi sub --manifest=n' notes.txt
check 'stillcutter-cli convert --manifest still.tif clip.avi s' sub

# File names: FILE to AVI files in any case and folders, OUTDIR to folders, OUT to anything.
check 'stillcutter-cli info ' "${avi_and_folders[@]}"
check 'stillcutter-cli --json info ' "${avi_and_folders[@]}"
check 'stillcutter-cli info c' clip.avi cam.m4v
check 'stillcutter-cli info C' CLIP2.AVI
check 'stillcutter-cli info m' mixed.Avi 'my clip.avi'
check 'stillcutter-cli info n' 
check 'stillcutter-cli info sub/' sub/inner.avi
check "stillcutter-cli info 'my" 'my clip.avi'
check 'stillcutter-cli info my\ c' 'my clip.avi'
# shellcheck disable=SC2088 # the tilde as typed
check 'stillcutter-cli info ~/' '~/h.avi'
check 'stillcutter-cli info -- -' -x.avi
check 'stillcutter-cli info clip.avi ' 
check 'stillcutter-cli convert ' "${avi_and_folders[@]}"
check 'stillcutter-cli convert clip.avi ' sub other home
check 'stillcutter-cli convert clip.avi s' sub
check 'stillcutter-cli convert --start 5 clip.avi --every=2 o' other
check 'stillcutter-cli convert clip.avi sub ' 
check 'stillcutter-cli frame ' "${avi_and_folders[@]}"
check 'stillcutter-cli frame clip.avi ' 
check 'stillcutter-cli frame clip.avi 3 ' clip.avi CLIP2.AVI mixed.Avi 'my clip.avi' notes.txt still.tif \
  a:b.tif -x.avi phone.mp4 take.MOV rec.mkv web.Webm cam.m4v ring.3gp ring2.3G2 tape.MXF lecture.wmv talk.Asf \
  tape.dv old.DIF sub other home
check 'stillcutter-cli frame clip.avi 3 s' still.tif sub
check 'stillcutter-cli frame --depth 16 clip.avi 3 s' still.tif sub
check 'stillcutter-cli --depth=16 frame clip.avi --deinterlace=all 3 s' still.tif sub
check 'stillcutter-cli frame clip.avi 3 a:' b.tif
check 'stillcutter-cli frame clip.avi 3 -' "${every_command[@]}" "${picture[@]}" "${still[@]}" -
check 'stillcutter-cli frame clip.avi 3 still.tif ' 

# Where "=" does not break words, the reply holds the whole word.
COMP_WORDBREAKS=${default_breaks//=/}
check 'stillcutter-cli frame --deinterlace=' --deinterlace=all
check 'stillcutter-cli frame --depth=' --depth=8 --depth=16
COMP_WORDBREAKS=$default_breaks

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "the completion gives the expected replies"
