#!/usr/bin/env bash
# Checks the Debian package that CPack built: scripts/check-package.sh [PACKAGE_DIR]
# (default build/package, which must hold exactly one .deb). With dpkg-deb: its files (both
# programs, both manual pages, the desktop entry, the icons, the bash completion, the copyright
# file and changelog), its control fields, and a Depends line of runtime libraries without a
# -dev package. lintian must find no error and no warning in it, desktop-file-validate nothing
# in its desktop entry, and hardening-check its programs hardened (stripped of .comment too).
# As root it also installs the package with apt-get, runs /usr/bin/stillcutter-cli --version,
# checks that the desktop database names the desktop entry for AVI files (and xdg-mime makes
# it their default application where no other one handles them), removes the package again
# and checks that none of its files is left, nor any mention of it in the desktop database
# and the icon cache. (A stillcutter package installed before is replaced by this one, and
# removed with it.) lintian, desktop-file-validate, hardening-check and xdg-mime come from
# the packages that scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/package}
fail() {
  echo "check-package: FAIL: $*" >&2
  exit 1
}
for tool in lintian desktop-file-validate hardening-check xdg-mime dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || fail "no $tool here: scripts/setup.sh installs it"
done

shopt -s nullglob
debs=("$dir"/*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "$dir holds ${#debs[@]} .deb files, not one: ${debs[*]:-none}"
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
echo "check-package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }

# --- control fields ---------------------------------------------------------------------------
[[ $(field Package) == stillcutter ]] || fail "package name '$(field Package)', not stillcutter"
for f in Version Architecture Maintainer Description Section Homepage Depends; do
  [[ -n $(field "$f") ]] || fail "no $f field"
done
version=$(field Version)
depends=$(field Depends)
echo "check-package: stillcutter $version ($(field Architecture)), Depends: $depends"
# Package names only, one a line.
depends_names=$(tr ',|' '\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | sed '/^$/d')
for lib in 'libavcodec[0-9]+' 'libavformat[0-9]+' 'libavfilter[0-9]+' 'libqt6widgets6' 'libzimg[0-9]+' 'libasound2' \
  'libdeflate[0-9]+' 'libturbojpeg[0-9]+' 'liblcms2-[0-9]+'; do
  grep -qxE "$lib" <<<"$depends_names" || fail "Depends names no $lib: $depends"
done
if dev=$(grep -E -- '-dev$' <<<"$depends_names"); then
  fail "Depends names development packages: $(tr '\n' ' ' <<<"$dev")"
fi

# --- files --------------------------------------------------------------------------------------
listing=$(dpkg-deb -c "$deb")
# The paths of the regular files, "usr/bin/..." (without the leading "./").
files=$(awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing")
has_file() { grep -qxE "$1" <<<"$files" || fail "the package holds no $1"; }
has_file 'usr/bin/Stillcutter'
has_file 'usr/bin/stillcutter-cli'
has_file 'usr/share/man/man1/Stillcutter\.1(\.gz)?'
has_file 'usr/share/man/man1/stillcutter-cli\.1(\.gz)?'
has_file 'usr/share/applications/stillcutter\.desktop'
has_file 'usr/share/icons/hicolor/scalable/apps/stillcutter\.svg'
has_file 'usr/share/icons/hicolor/16x16/apps/stillcutter\.png'
has_file 'usr/share/icons/hicolor/32x32/apps/stillcutter\.png'
has_file 'usr/share/bash-completion/completions/stillcutter-cli'
has_file 'usr/share/doc/stillcutter/copyright'
has_file 'usr/share/doc/stillcutter/changelog\.Debian\.gz'
for program in Stillcutter stillcutter-cli; do
  grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$listing" ||
    fail "usr/bin/$program is not an executable of root's"
done
if outside=$(grep -vE '^usr/(bin|share)/' <<<"$files"); then
  fail "files outside usr/bin and usr/share: $outside"
fi
echo "check-package: $(wc -l <<<"$files") files, the programs, manual pages, desktop entry, icons, completion, copyright and changelog among them"

# The manual pages are whole.
work=$(mktemp -d)
installed=""
cleanup() {
  rm -rf "$work"
  if [[ -n $installed ]]; then
    echo "check-package: removing the package after a failure" >&2
    apt-get -o DPkg::Lock::Timeout=300 remove -y -q stillcutter >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$work/root"
for page in "$work"/root/usr/share/man/man1/*.gz; do
  gzip -t "$page" || fail "$(basename "$page") is no whole gzip file"
done

# --- the copyright file and the changelog --------------------------------------------------------
doc=$work/root/usr/share/doc/stillcutter
[[ $(head -n 1 "$doc/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file is not in the machine-readable format: $(head -n 1 "$doc/copyright")"
gzip -dc "$doc/changelog.Debian.gz" >"$work/changelog" || fail "changelog.Debian.gz is no whole gzip file"
changelog() { dpkg-parsechangelog -l "$work/changelog" -S "$1"; }
[[ $(changelog Source) == stillcutter && $(changelog Version) == "$version" ]] ||
  fail "the changelog's newest entry is $(changelog Source) $(changelog Version), the package stillcutter $version"
[[ $(changelog Maintainer) == "$(field Maintainer)" ]] ||
  fail "the changelog's newest entry is signed by $(changelog Maintainer), the package's maintainer is $(field Maintainer)"
echo "check-package: copyright file machine-readable; changelog $(changelog Version) by $(changelog Maintainer)"

# --- lintian, the desktop entry, the programs' hardening ------------------------------------------
# Every tag lintian shows; an error (E:) or a warning (W:) fails (its exit status 2, which it
# also gives when it cannot check at all), and so do the informational tags of the programs'
# hardening, their unneeded sections and the desktop entry's keywords. The other pedantic (P:)
# and informational (I:) tags are shown only. (As root lintian says that it would rather not be.)
lintian_status=0
lintian --fail-on error,warning --pedantic --display-info "$deb" >"$work/lintian.log" 2>&1 ||
  lintian_status=$?
sed -e '/^running with root privileges is not recommended!$/d' -e 's/^/check-package: lintian: /' \
  "$work/lintian.log"
if ((lintian_status != 0)) || grep -qE '^[EW]: ' "$work/lintian.log"; then
  fail "lintian found errors or warnings in $deb, or could not check it (exit status $lintian_status)"
fi
if grep -qE '^I: [^ ]+ (hardening-[a-z-]+|binary-has-unneeded-section|desktop-entry-lacks-keywords-entry) ' \
  "$work/lintian.log"; then
  fail "lintian finds the programs unhardened or unstripped, or the desktop entry without keywords"
fi
echo "check-package: lintian finds no error and no warning"

entry=$work/root/usr/share/applications/stillcutter.desktop
if ! validation=$(desktop-file-validate "$entry" 2>&1) || [[ -n $validation ]]; then
  fail "desktop-file-validate: ${validation:-failed}"
fi
echo "check-package: desktop-file-validate finds nothing in the desktop entry"

# PIE, stack protector, _FORTIFY_SOURCE, RELRO and BIND_NOW. (Not control-flow protection,
# which Debian 12's C start files do not allow.) No .comment: stripped with the symbols.
for program in Stillcutter stillcutter-cli; do
  binary=$work/root/usr/bin/$program
  hardening-check --nocfprotection "$binary" >"$work/hardening.log" 2>&1 ||
    { cat "$work/hardening.log" >&2; fail "usr/bin/$program is not hardened"; }
  if readelf -S -W "$binary" | grep -qE '\s\.comment\s'; then
    fail "usr/bin/$program has a .comment section"
  fi
done
echo "check-package: both programs hardened (hardening-check) and without .comment"

# --- installing and removing it -------------------------------------------------------------------
if [[ $(id -u) -ne 0 ]]; then
  echo "check-package: not root: the install and remove check is skipped"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -q "$@"; }

# The desktop database and the icon cache are kept up to date by the dpkg triggers of
# desktop-file-utils (update-desktop-database, on /usr/share/applications) and of
# hicolor-icon-theme (gtk-update-icon-cache, on /usr/share/icons/hicolor): the package itself
# has no maintainer scripts.
avi_types=(video/x-msvideo video/avi video/msvideo)
mime_cache=/usr/share/applications/mimeinfo.cache
icon_cache=/usr/share/icons/hicolor/icon-theme.cache
# xdg-mime as a new user of this machine sees it: no settings of one's own (a mimeapps.list of
# root's own would rightly override the system's choice) and no desktop environment (which
# would answer through its own tools).
xdg_default() { env -i PATH="$PATH" HOME="$work/home" xdg-mime query default "$1"; }
# The desktop entries other than ours that open a type, and the mimeapps.list files that name
# a default for it: with none, xdg-mime's default for the type must be ours.
other_handlers() {
  local data_dirs=() d
  for d in /usr/local/share/applications /usr/share/applications; do
    [[ -d $d ]] && data_dirs+=("$d")
  done
  {
    grep -rlsE --include='*.desktop' "^MimeType=(.*;)?$1(;|\$)" "${data_dirs[@]}" |
      grep -v '/stillcutter\.desktop$'
    grep -lsE "^$1=" /etc/xdg/mimeapps.list /usr/local/share/applications/{mimeapps,defaults}.list \
      /usr/share/applications/{mimeapps,defaults}.list
  } | tr '\n' ' ' || true
}
# Whether the icon cache is kept here: hicolor-icon-theme's trigger runs gtk-update-icon-cache
# when it is there.
icon_cache_kept() {
  [[ $(dpkg-query -W -f='${Status}\n' hicolor-icon-theme gtk-update-icon-cache 2>/dev/null |
    grep -c "install ok installed") == 2 ]]
}

if dpkg-query -W -f='${Status}' stillcutter 2>/dev/null | grep -q "install ok installed"; then
  echo "check-package: stillcutter $(dpkg-query -W -f='${Version}' stillcutter) is installed already; it is replaced and then removed"
fi
installed=yes
apt_get install -y --reinstall --allow-downgrades "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get install $deb failed"; }
[[ $(dpkg-query -W -f='${Status} ${Version}' stillcutter) == "install ok installed $version" ]] ||
  fail "after apt-get install: $(dpkg-query -W -f='${Status} ${Version}' stillcutter)"
for program in /usr/bin/Stillcutter /usr/bin/stillcutter-cli; do
  [[ -x $program ]] || fail "$program was not installed"
  if missing=$(ldd "$program" | grep 'not found'); then
    fail "$program lacks libraries: $missing"
  fi
done
cli_version=$(/usr/bin/stillcutter-cli --version) || fail "/usr/bin/stillcutter-cli --version failed"
[[ $cli_version == "stillcutter-cli ${version%-*}" ]] ||
  fail "/usr/bin/stillcutter-cli --version says '$cli_version', the package is $version"
echo "check-package: installed; /usr/bin/stillcutter-cli --version: $cli_version"

for type in "${avi_types[@]}"; do
  grep -qE "^$type=(.*;)?stillcutter\.desktop;" "$mime_cache" ||
    fail "$mime_cache names no stillcutter.desktop for $type: no such MimeType in the desktop entry, or the desktop database was not updated"
  default=$(xdg_default "$type")
  others=$(other_handlers "$type")
  if [[ -z $others ]]; then
    [[ $default == stillcutter.desktop ]] ||
      fail "xdg-mime query default $type says '$default', not stillcutter.desktop"
  else
    # Which of several entries is the default is the machine's choice, not the package's.
    echo "check-package: $type is also opened by ${others% }: xdg-mime's default is '$default'"
  fi
done
echo "check-package: the desktop database names stillcutter.desktop for ${avi_types[*]}; xdg-mime's default for video/x-msvideo: $(xdg_default video/x-msvideo)"
if icon_cache_kept; then
  grep -aq stillcutter "$icon_cache" || fail "$icon_cache does not hold the stillcutter icon"
  echo "check-package: the icon cache holds the stillcutter icon"
else
  echo "check-package: no icon cache is kept here (hicolor-icon-theme and gtk-update-icon-cache)"
fi

apt_get remove -y stillcutter >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "apt-get remove stillcutter failed"; }
installed=""
status=$(dpkg-query -W -f='${Status}' stillcutter 2>/dev/null || true)
[[ -z $status || $status == "unknown ok not-installed" || $status == "deinstall ok not-installed" ]] ||
  fail "after apt-get remove the package is '$status'"
[[ ! -e /usr/bin/stillcutter-cli ]] || fail "/usr/bin/stillcutter-cli is still there after apt-get remove"
while read -r f; do
  [[ ! -e /$f ]] || fail "/$f is still there after apt-get remove"
done <<<"$files"
if grep -q 'stillcutter\.desktop' "$mime_cache"; then
  fail "$mime_cache still names stillcutter.desktop after apt-get remove: $(grep 'stillcutter\.desktop' "$mime_cache" | tr '\n' ' ')"
fi
for type in "${avi_types[@]}"; do
  [[ $(xdg_default "$type") != stillcutter.desktop ]] ||
    fail "xdg-mime query default $type still says stillcutter.desktop after apt-get remove"
done
if icon_cache_kept && grep -aq stillcutter "$icon_cache"; then
  fail "$icon_cache still holds the stillcutter icon after apt-get remove"
fi
echo "check-package: removed; none of its files is left, nor any mention of it in the desktop database or the icon cache"
