#!/usr/bin/env bash
# Builds the Debian packages (./package) or takes the ones given, and checks
# them on this machine for real: the command-line package alone first, as on
# a headless line PC (no Qt in its dependencies or its binaries; a short cycle
# against the installed simulator; the station monitor's unit installed,
# valid and disabled, and an instance of it run by systemd in a container,
# packaging/check-monitor.sh), then the window's beside it; what each installed,
# lintian on both (on the source package and the debug symbols too, from the
# .changes beside them), and their removal without a trace. It really
# installs and removes them, so it needs root or sudo; copies installed
# before are removed as well.
#   packaging/check-package.sh [brevantolemory-cli_*.deb brevantolemory_*.deb]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli_name=brevantolemory-cli
window_name=brevantolemory
# Another package manager (an upgrade in the background) may hold the lock.
APT_LOCK_WAIT_S=600
START_DEADLINE_S=60

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT_S" "$@"
}
step() { printf '\n== %s\n' "$*"; }
fail() { echo "check-package: $*" >&2; exit 1; }

if [ $# -gt 0 ]; then
  debs=("$@")
else
  mapfile -t debs < <("$root/package")
fi
cli_deb=""
window_deb=""
for deb in "${debs[@]}"; do
  case "$(basename "$deb")" in
    "${cli_name}"_*.deb) cli_deb="$(realpath "$deb")" ;;
    "${window_name}"_*.deb) window_deb="$(realpath "$deb")" ;;
    *) fail "not one of the two packages: $deb" ;;
  esac
done
[ -f "$cli_deb" ] || fail "no $cli_name package among: ${debs[*]}"
[ -f "$window_deb" ] || fail "no $window_name package among: ${debs[*]}"

work="$(mktemp -d)"
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  apt_get purge -y -q "$window_name" "$cli_name" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
apt_get purge -y -q "$window_name" "$cli_name" >/dev/null 2>&1 || true

completes() {  # FILE FUNCTION EXPECTED WORD...: completing the last word offers EXPECTED
  local file="$1" function="$2" expected="$3"
  shift 3
  local offered
  offered="$(bash -c 'source "$1"; shift; f="$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
    "$f"; printf "%s\n" "${COMPREPLY[@]}"' completion "$file" "$function" "$@")"
  grep -qxF -- "$expected" <<<"$offered" || fail "completing '$*' did not offer $expected: $offered"
  echo "'$*' -> $expected"
}

step "$cli_name needs no Qt"
depends="$(dpkg-deb -f "$cli_deb" Depends)"
echo "Depends: $depends"
if grep -qi 'qt' <<<"$depends"; then fail "$cli_name depends on Qt: $depends"; fi
dpkg-deb -x "$cli_deb" "$work/cli-files"
for program in brevantolemory-cli upssim; do
  libraries="$(ldd "$work/cli-files/usr/bin/$program")"
  if grep -qi 'libQt' <<<"$libraries"; then fail "$program loads Qt: $libraries"; fi
  echo "$program: $(wc -l <<<"$libraries") libraries, none of Qt"
done

step "install $(basename "$cli_deb") alone"
(cd "$(dirname "$cli_deb")" && apt_get install -y -q "./$(basename "$cli_deb")")
if dpkg-query -W -f='${Status}' "$window_name" 2>/dev/null | grep -q "install ok installed"; then
  fail "installing $cli_name installed $window_name too"
fi
version="$(dpkg-query -W -f='${Version}' "$cli_name")"
dpkg -L "$cli_name" >"$work/files"

step "--version"
for program in brevantolemory-cli upssim; do
  printed="$("/usr/bin/$program" --version)"
  echo "$printed"
  [ "$printed" = "$program $version" ] || fail "$program --version printed '$printed', not '$program $version'"
done

step "the udev rule: the user at the seat and the group plugdev"
rule="$(grep '/udev/rules.d/70-brevantolemory-card.rules$' "$work/files")"
grep -v '^#' "$rule"
grep -q 'TAG+="uaccess"' "$rule" && grep -q 'GROUP="plugdev"' "$rule" && grep -q 'MODE="0660"' "$rule" ||
  fail "$rule does not grant access to the seat's user and to plugdev"

step "a cycle against the installed simulator"
mkdir "$work/cli"
/usr/bin/upssim serial >"$work/sim.out" &
pids+=($!)
waited=0
until [ -s "$work/sim.out" ]; do
  [ "$waited" -lt $((START_DEADLINE_S * 10)) ] || fail "upssim printed no port within ${START_DEADLINE_S} s"
  sleep 0.1
  waited=$((waited + 1))
done
pty="$(head -n 1 "$work/sim.out")"
printf '[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0\nPID=0\nMODEL=TQ1000\nINTERFACE=COM1\n[COMPORTS]\nCOM1=%s\n' \
  "$pty" >"$work/cli/UPSDeviceList.ini"
/usr/bin/brevantolemory-cli -C "$work/cli" list
/usr/bin/brevantolemory-cli -C "$work/cli" cycle --select Q1 --seconds 2.5 --interval 1 --prometheus ups.prom ||
  fail "the cycle failed"
grep -q "Test Finish Time" "$work/cli/UPSlog.txt" || fail "the cycle's UPSlog.txt has no finish line"
grep -E "^brevantolemory_(up|ups_load_ratio)\{" "$work/cli/ups.prom"
grep -qxF "brevantolemory_up{model=\"TQ1000\",serial=\"\",port=\"$pty\"} 1" "$work/cli/ups.prom" ||
  fail "the cycle's Prometheus file does not have the unit up"

step "the station monitor: installed, valid, disabled, with its account"
unit=brevantolemory-monitor@.service
unit_file="$(grep "/systemd/system/$unit\$" "$work/files")" || fail "$cli_name does not install $unit"
echo "$unit_file"
systemd-analyze verify "$unit_file" || fail "$unit does not pass systemd-analyze verify"
# Its sandbox stays what systemd calls safe: an exposure below 2 of 10
# (the threshold counts in tenths).
if ! systemd-analyze security --offline=yes --threshold=19 "$unit_file" >"$work/security" 2>&1; then
  cat "$work/security"
  fail "$unit is more exposed than its sandbox should leave it"
fi
tail -n 1 "$work/security"
for name in "$unit" brevantolemory-monitor@check.service; do
  state="$(systemctl is-enabled "$name" || true)"
  echo "$name: $state"
  [ "$state" = disabled ] || fail "$name is $state after the installation, not disabled"
done
if find /etc/systemd/system -name 'brevantolemory-monitor@*' | grep .; then
  fail "the installation enabled a monitor"
fi
getent passwd brevantolemory || fail "the monitor's account brevantolemory was not made"
getent group plugdev dialout || fail "the groups the monitor's account needs are missing"
# Enabled as an administrator would; the purge at the end must take it back.
systemctl enable brevantolemory-monitor@check.service
# An instance that runs, under a systemd of its own.
as_root "$root/packaging/check-monitor.sh" "$cli_deb"

step "completion of $cli_name"
completion=/usr/share/bash-completion/completions/brevantolemory-cli
completes "$completion" _brevantolemory_cli cycle brevantolemory-cli cyc
completes "$completion" _brevantolemory_cli --interval brevantolemory-cli cycle --int
completes "$completion" _brevantolemory_cli --prometheus brevantolemory-cli status --prom

step "install $(basename "$window_deb") beside it"
dpkg-deb -f "$window_deb" Depends | grep -q "$cli_name (= $version)" ||
  fail "$window_name does not depend on $cli_name $version"
(cd "$(dirname "$window_deb")" && apt_get install -y -q "./$(basename "$window_deb")")
dpkg -L "$window_name" >>"$work/files"

step "the window, started as the desktop menu starts it"
exec_line="$(sed -n 's/^Exec=//p' "/usr/share/applications/$window_name.desktop")"
echo "Exec=$exec_line"
read -r -a command <<<"$exec_line"
[ "${command[0]}" = "$window_name" ] || fail "the desktop entry starts '${command[0]}', not $window_name"
# The installed program from PATH; its own user folder and instance socket,
# so that neither a user's folder nor a running copy is touched.
env PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data" \
  BREVANTOLEMORY_INSTANCE_NAME="$work/instance" "${command[@]}" &
window=$!
sleep 2
kill -0 "$window" 2>/dev/null || fail "the window ended by itself"
[ "$(readlink "/proc/$window/cwd")" = "$work/data/$window_name" ] ||
  fail "the window works in $(readlink "/proc/$window/cwd"), not $work/data/$window_name"
kill -TERM "$window"
status=0
wait "$window" || status=$?
[ "$status" -eq 0 ] || fail "the window exited with $status after SIGTERM"
echo "ran 2 s in $work/data/$window_name, exit 0 after SIGTERM"

step "$window_name --demo starts the installed simulators"
env PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen BREVANTOLEMORY_INSTANCE_NAME="$work/demo-instance" \
  /usr/bin/brevantolemory --demo &
demo=$!
pids+=("$demo")
waited=0
until [ "$(pgrep -P "$demo" -x upssim | wc -l)" -eq 3 ] && pgrep -P "$demo" -x "$window_name" >/dev/null; do
  [ "$waited" -lt $((START_DEADLINE_S * 10)) ] || fail "--demo started no window with 3 simulators"
  sleep 0.1
  waited=$((waited + 1))
done
for sim in $(pgrep -P "$demo" -x upssim); do
  [ "$(readlink "/proc/$sim/exe")" = /usr/bin/upssim ] || fail "--demo started $(readlink "/proc/$sim/exe")"
done
sims="$(pgrep -P "$demo" -x upssim | tr '\n' ' ')"
kill -TERM "$demo"
wait "$demo" || true
for sim in $sims; do
  if kill -0 "$sim" 2>/dev/null; then fail "upssim $sim outlived the demo"; fi
done
echo "3 simulators of /usr/bin/upssim and the window; all ended with the demo"

step "completion of $window_name"
completes /usr/share/bash-completion/completions/brevantolemory _brevantolemory --demo brevantolemory --de

step "manual pages"
for program in brevantolemory brevantolemory-cli upssim; do
  man -w "$program"
done

step "desktop-file-validate"
desktop-file-validate "/usr/share/applications/$window_name.desktop"
echo ok

step "appstreamcli validate"
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml

step "lintian"
# Every tag down to the pedantic ones is shown and fails, except the tags
# that packaging/lintian-accepted-tags explains. The .changes of a build by
# ./package names the source package and the debug symbols as well.
changes="$(find "$(dirname "$cli_deb")" -maxdepth 1 -name "${window_name}_${version}_*.changes" -print -quit)"
checked=("$cli_deb" "$window_deb")
[ -z "$changes" ] || checked=("$changes")
lintian --display-info --pedantic --tag-display-limit 0 --fail-on error,warning,info,pedantic \
  --suppress-tags-from-file "$root/packaging/lintian-accepted-tags" "${checked[@]}"
echo ok

step "remove"
apt_get purge -y -q "$window_name" "$cli_name"
left=0
while IFS= read -r path; do
  [ "$path" != "/." ] || continue
  if [ -d "$path" ]; then
    # A folder may stay when another package owns it (/lib too, a link to
    # /usr/lib since /usr was merged).
    if ! dpkg-query -S "$path" >/dev/null 2>&1; then
      echo "left behind: $path/ (no package owns it)"
      left=1
    fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done <"$work/files"
if find /etc/systemd/system -name 'brevantolemory-monitor@*' | grep .; then
  echo "left behind: the monitor enabled above"
  left=1
fi
[ "$left" -eq 0 ] || fail "the removal left files behind"
echo "every file of both packages is gone ($(wc -l <"$work/files") paths checked)"

printf '\ncheck-package: all checks passed for %s and %s\n' "$(basename "$cli_deb")" "$(basename "$window_deb")"
