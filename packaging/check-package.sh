#!/usr/bin/env bash
# Builds the Debian package (./package) or takes the one given, installs it on
# this machine, checks what it installed, and removes it again, checking that
# nothing of it is left. It really installs and removes the package, so it
# needs root or sudo; a copy installed before is removed as well.
#   packaging/check-package.sh [PACKAGE.deb]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name=brevantolemory

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
step() { printf '\n== %s\n' "$*"; }
fail() { echo "check-package: $*" >&2; exit 1; }

if [ $# -gt 0 ]; then
  deb="$(realpath "$1")"
else
  deb="$("$root/package")"
fi
[ -f "$deb" ] || fail "no package at $deb"

work="$(mktemp -d)"
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$name" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "install $(basename "$deb")"
(cd "$(dirname "$deb")" && as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$(basename "$deb")")
installed=1
version="$(dpkg-query -W -f='${Version}' "$name")"
dpkg -L "$name" >"$work/files"

step "--version"
for program in brevantolemory-cli upssim; do
  printed="$("/usr/bin/$program" --version)"
  echo "$printed"
  [ "$printed" = "$program $version" ] || fail "$program --version printed '$printed', not '$program $version'"
done

step "brevantolemory-cli list"
mkdir "$work/cli"
listing="$(/usr/bin/brevantolemory-cli -C "$work/cli" list)"
echo "$listing"
[[ "$listing" == 0$'\t'* ]] || fail "brevantolemory-cli list printed no entry 0"

step "the window, started as the desktop menu starts it"
exec_line="$(sed -n 's/^Exec=//p' "/usr/share/applications/$name.desktop")"
echo "Exec=$exec_line"
read -r -a command <<<"$exec_line"
[ "${command[0]}" = "$name" ] || fail "the desktop entry starts '${command[0]}', not $name"
# The installed program from PATH; its own user folder and instance socket,
# so that neither a user's folder nor a running copy is touched.
env PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data" \
  BREVANTOLEMORY_INSTANCE_NAME="$work/instance" "${command[@]}" &
window=$!
sleep 2
kill -0 "$window" 2>/dev/null || fail "the window ended by itself"
[ "$(readlink "/proc/$window/cwd")" = "$work/data/$name" ] ||
  fail "the window works in $(readlink "/proc/$window/cwd"), not $work/data/$name"
kill -TERM "$window"
status=0
wait "$window" || status=$?
[ "$status" -eq 0 ] || fail "the window exited with $status after SIGTERM"
echo "ran 2 s in $work/data/$name, exit 0 after SIGTERM"

step "manual pages"
for program in brevantolemory brevantolemory-cli upssim; do
  man -w "$program"
done

step "desktop-file-validate"
desktop-file-validate "/usr/share/applications/$name.desktop"
echo ok

step "appstreamcli validate"
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml

step "lintian"
# Information tags are shown; errors and warnings fail, except the tags that
# packaging/lintian-accepted-tags explains.
lintian --display-info --pedantic --tag-display-limit 0 --fail-on error,warning \
  --suppress-tags-from-file "$root/packaging/lintian-accepted-tags" "$deb"
echo ok

step "remove"
as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$name"
installed=0
left=0
while IFS= read -r path; do
  [ "$path" != "/." ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder may stay when another package owns it.
    if ! dpkg-query -S "$path" >/dev/null 2>&1; then
      echo "left behind: $path/ (no package owns it)"
      left=1
    fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done <"$work/files"
[ "$left" -eq 0 ] || fail "the removal left files behind"
echo "every file of the package is gone ($(wc -l <"$work/files") paths checked)"

printf '\ncheck-package: all checks passed for %s\n' "$(basename "$deb")"
