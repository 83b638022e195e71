#!/usr/bin/env bash
# The manual pages: stillcutter-cli(1) names every command and every option that
# `stillcutter-cli --help` lists (commands in COMMANDS, options in OPTIONS), both pages carry
# the program's version, are plain ASCII, and groff formats them without a single warning.
# Usage: man_pages.sh STILLCUTTER_CLI MAN_DIR
set -euo pipefail

cli=${1:?usage: man_pages.sh STILLCUTTER_CLI MAN_DIR}
mandir=${2:?usage: man_pages.sh STILLCUTTER_CLI MAN_DIR}
page="$mandir/stillcutter-cli.1"
pages=("$mandir/Stillcutter.1" "$mandir/stillcutter-cli.1")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for p in "${pages[@]}"; do
  [[ -f $p ]] || { echo "FAIL: no manual page $p" >&2; exit 1; }
done
help=$("$cli" --help) || { echo "FAIL: '$cli --help' failed" >&2; exit 1; }
version=$("$cli" --version | awk '{ print $2 }')
[[ -n $version ]] || { echo "FAIL: '$cli --version' printed no version" >&2; exit 1; }

# A page's source as plain text: roff's escaped hyphens as hyphens, font changes, zero-width
# marks and continuations dropped.
plain() {
  sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' -e 's/\\f\[[^]]*\]//g' \
      -e 's/\\&//g' -e 's/\\c$//' "$1"
}

# The lines of one section (".SH NAME" up to the next ".SH") of stillcutter-cli(1).
section() {
  plain "$page" | awk -v name="$1" '
    /^\.SH / { on = ($0 == ".SH " name || $0 == ".SH \"" name "\""); next }
    on'
}

# What --help lists: the command words at the head of the lines under "Commands:", and every
# option (long ones anywhere in the text, short ones at the head of the option lines).
commands=$(printf '%s\n' "$help" | awk '
  /^Commands:/ { on = 1; next }
  /^[^ ]/ { on = 0 }
  on && /^  [a-z]/ { print $1 }')
long_options=$(printf '%s\n' "$help" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
short_options=$(printf '%s\n' "$help" | grep -oE -- '^  -[a-zA-Z],' | tr -d ' ,' | sort -u)

# Too few of them means the help text was not read as expected: this test would prove nothing.
(($(wc -w <<<"$commands") >= 3)) || fail "found only '$commands' as commands in --help"
(($(wc -w <<<"$long_options") >= 6)) || fail "found only '$long_options' as options in --help"

commands_section=$(section COMMANDS)
options_section=$(section OPTIONS)
synopsis_section=$(section SYNOPSIS)
[[ -n $commands_section ]] || fail "$page has no COMMANDS section"
[[ -n $options_section ]] || fail "$page has no OPTIONS section"

# A word standing on its own: not part of a longer option or word.
has_word() {
  grep -qE -- "(^|[^[:alnum:]_-])$2([^[:alnum:]_-]|$)" <<<"$1"
}

for c in $commands; do
  # The heading of its entry: ".B info" or ".BI convert ..." after a .TP.
  grep -qE -- "^\.(B|BI|BR) +\"?$c([ \"]|$)" <<<"$commands_section" ||
    fail "the command '$c' of --help has no entry in COMMANDS of $page"
  has_word "$synopsis_section" "$c" || fail "the command '$c' of --help is not in SYNOPSIS of $page"
done
# The headings of the options' entries: the macro lines (after a .TP) that name them. (Taken
# once: a pipe into `grep -q`, which leaves at its first match, would end the grep writing into
# it with SIGPIPE, and pipefail make that a failure, once the section outgrows a pipe's buffer.)
headings=$(grep -E -- '^\.[A-Z]+ ' <<<"$options_section")
for o in $long_options $short_options; do
  grep -qE -- "(^|[^[:alnum:]_-])$o([^[:alnum:]_-]|$)" <<<"$headings" ||
    fail "the option '$o' of --help has no entry in OPTIONS of $page"
done

for p in "${pages[@]}"; do
  name=$(basename "$p")
  if LC_ALL=C grep -qn '[^[:print:][:space:]]' "$p"; then
    fail "$name holds characters that are not ASCII: $(LC_ALL=C grep -n '[^[:print:][:space:]]' "$p" | head -3)"
  fi
  th=$(grep -m1 '^\.TH ' "$p" || true)
  [[ $th == *"\"Stillcutter $version\""* ]] ||
    fail "$name: its .TH line '$th' does not name the version, \"Stillcutter $version\""
  if ! command -v groff >/dev/null; then
    fail "groff is not installed (scripts/setup.sh installs groff-base): $name is not checked"
    continue
  fi
  warnings=$(groff -man -ww -z -Tutf8 "$p" 2>&1) || fail "groff failed on $name"
  [[ -z $warnings ]] || fail "groff warns about $name:"$'\n'"$warnings"
  text=$(groff -man -Tutf8 "$p" 2>/dev/null | sed 's/.\x08//g')
  grep -q '^NAME' <<<"$text" || fail "$name has no NAME section when formatted"
done

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "the manual pages name the $(wc -w <<<"$commands") commands and $(wc -w <<<"$long_options $short_options") options of --help, carry version $version and format without warnings"
