#!/usr/bin/env bash
# Checks the Debian package that CPack built: scripts/check-package.sh [PACKAGE_DIR]
# (default build/package, which must hold exactly one .deb). With dpkg-deb: its files (both
# programs, both manual pages, the desktop entry, the icons), its control fields, and a
# Depends line of runtime libraries without a -dev package. As root it also installs the
# package with apt-get, runs /usr/bin/stillcutter-cli --version, removes the package again and
# checks that none of its files is left. (A stillcutter package installed before is replaced
# by this one, and removed with it.)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/package}
fail() {
  echo "check-package: FAIL: $*" >&2
  exit 1
}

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
for lib in 'libavcodec[0-9]+' 'libavformat[0-9]+' 'libavfilter[0-9]+' 'libqt6widgets6' 'libzimg[0-9]+' 'libasound2'; do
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
for program in Stillcutter stillcutter-cli; do
  grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$listing" ||
    fail "usr/bin/$program is not an executable of root's"
done
if outside=$(grep -vE '^usr/(bin|share)/' <<<"$files"); then
  fail "files outside usr/bin and usr/share: $outside"
fi
echo "check-package: $(wc -l <<<"$files") files, the programs, manual pages, desktop entry and icons among them"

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

# --- installing and removing it -------------------------------------------------------------------
if [[ $(id -u) -ne 0 ]]; then
  echo "check-package: not root: the install and remove check is skipped"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -q "$@"; }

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
echo "check-package: removed; none of its files is left"
