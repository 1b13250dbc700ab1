#!/usr/bin/env bash
# The station monitor under a running systemd, as on a line PC: boots a
# minimal Debian 12 in a container (systemd-nspawn; the tree debootstrap made
# is kept for the next run, each run boots a copy), installs the
# command-line package there and checks that an instance, sandboxed as its
# unit says, runs the cycle as its account against the simulator on a serial
# port of the group dialout, writes its Prometheus file where the node
# exporter's link points, ends cleanly when stopped, marks a unit it cannot
# open as down and tries again, restarts on an upgrade, and goes with a
# purge. Needs root, debootstrap and systemd-container.
#   packaging/check-monitor.sh brevantolemory-cli_*.deb
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: check-monitor.sh brevantolemory-cli_*.deb" >&2; exit 2; }
deb="$(realpath "$1")"
cache=/var/cache/brevantolemory-check
pristine="$cache/bookworm"
# The Debian mirror apt itself uses here (the only one a build machine may
# reach), as the URI apt gives for a package, up to its pool.
MIRROR="${MIRROR:-$(cd /tmp && apt-get -qq --print-uris download base-files 2>/dev/null |
  sed -n -E "1s#^'([^']*)/pool/.*#\1#p")}"
MIRROR="${MIRROR:-http://deb.debian.org/debian}"
BOOT_DEADLINE_S=120
STATE_DEADLINE_S=30

step() { printf '\n== monitor: %s\n' "$*"; }
fail() { echo "check-monitor: $*" >&2; exit 1; }

if [ ! -f "$pristine/.complete" ]; then
  step "a minimal Debian 12 with systemd (once; kept in $cache)"
  rm -rf "$pristine"
  mkdir -p "$cache"
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm "$pristine" "$MIRROR" >&2
  touch "$pristine/.complete"
fi

work="$(mktemp -d)"
root="$work/root"
nspawn=""
cleanup() {
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    kill -TERM "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$pristine" "$root"
cp "$deb" "$root/root/"
package="/root/$(basename "$deb")"

step "boot the container"
# Not registered with a machine manager: the host need not run systemd.
systemd-nspawn --quiet --register=no --keep-unit --directory="$root" --boot --console=passive \
  >"$work/boot.log" 2>&1 </dev/null &
nspawn=$!
leader=""
waited=0
booted() {  # its start-up ended (a unit of its own that failed is no matter here)
  local state
  state="$(nsenter -t "$leader" -a systemctl is-system-running --wait 2>/dev/null || true)"
  [ "$state" = running ] || [ "$state" = degraded ]
}
until [ -n "$leader" ] && booted; do
  kill -0 "$nspawn" 2>/dev/null || { cat "$work/boot.log" >&2; fail "the container did not boot"; }
  [ "$waited" -lt $((BOOT_DEADLINE_S * 10)) ] || fail "the container's systemd was not up within ${BOOT_DEADLINE_S} s"
  leader="$(pgrep -P "$nspawn" -x systemd || true)"
  sleep 0.1
  waited=$((waited + 1))
done
inside() { nsenter -t "$leader" -a "$@"; }
until_true() {  # WHAT COMMAND...: waits up to STATE_DEADLINE_S for COMMAND to succeed
  local what="$1" tries=0
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$tries" -lt $((STATE_DEADLINE_S * 10)) ] || fail "$what: not within ${STATE_DEADLINE_S} s"
    sleep 0.1
    tries=$((tries + 1))
  done
}
echo "systemd $(inside systemctl --version | head -n 1 | cut -d' ' -f2) in the container"

step "install $(basename "$deb")"
inside sh -c "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $package >/dev/null"
instance=brevantolemory-monitor@check.service
[ "$(inside systemctl is-enabled "$instance" || true)" = disabled ] || fail "$instance is not disabled"
inside systemctl is-active --quiet "$instance" && fail "$instance runs after the installation"

step "a serial unit, and the instance's folder with its device list"
# The simulator as a service; its pseudo-terminal stands for a serial port:
# the group dialout, and one line in the unit's device allow-list.
serial_unit() {  # UNIT: sets pty
  inside systemd-run --quiet --unit="$1" sh -c 'exec /usr/bin/upssim serial >/run/upssim.port'
  until_true "upssim printed its port" inside test -s /run/upssim.port
  pty="$(inside cat /run/upssim.port)"
  inside chgrp dialout "$pty"
  inside chmod 0660 "$pty"
}
serial_unit upssim
inside mkdir -p /var/lib/brevantolemory/check /var/lib/prometheus/node-exporter \
  "/etc/systemd/system/$instance.d"
printf '[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0\nPID=0\nMODEL=TQ1000\nINTERFACE=COM1\n[COMPORTS]\nCOM1=%s\n' "$pty" |
  inside tee /var/lib/brevantolemory/check/UPSDeviceList.ini >/dev/null
printf '[Service]\nDeviceAllow=char-pts rw\nEnvironment="MONITOR_OPTIONS=--select Q1,FWV,CF --interval 1 --name %%i"\n' |
  inside tee "/etc/systemd/system/$instance.d/serial-port.conf" >/dev/null
inside systemctl daemon-reload

step "start $instance"
link=/var/lib/prometheus/node-exporter/brevantolemory-check.prom
inside systemctl start "$instance"
until_true "the node exporter's link reads the unit up" inside grep -q '^brevantolemory_up{.*name="check".*} 1$' "$link"
inside grep '^brevantolemory_up{' "$link"
user="$(inside stat -c %U "/proc/$(inside systemctl show -P MainPID "$instance")")"
[ "$user" = brevantolemory ] || fail "$instance runs as $user, not brevantolemory"
echo "runs as $user, $(inside systemctl show -P NRestarts "$instance") restarts"

step "stop it"
inside systemctl stop "$instance"
[ "$(inside systemctl show -P ExecMainStatus "$instance")" = 0 ] || fail "$instance did not end with 0 when stopped"
inside grep -q "Test Finish Time" /var/lib/brevantolemory/check/UPSlog.txt || fail "the test log has no finish line"
echo "exit 0, the test log finished"

step "a unit that is gone: down, and tried again"
inside systemctl stop upssim.service
inside systemctl start "$instance"
until_true "the service waits to start again" sh -c \
  "[ \"\$(nsenter -t $leader -a systemctl show -P SubState $instance)\" = auto-restart ]"
inside grep -q '^brevantolemory_up{.*} 0$' "$link" || fail "the file does not have the unit down"
inside grep '^brevantolemory_up{' "$link"

step "an upgrade restarts a running instance"
inside rm /run/upssim.port
serial_unit upssim2
inside sed -i "s|^COM1=.*|COM1=$pty|" /var/lib/brevantolemory/check/UPSDeviceList.ini
inside systemctl restart "$instance"
until_true "the instance runs" inside systemctl is-active "$instance"
before="$(inside systemctl show -P MainPID "$instance")"
inside dpkg -i "$package" >/dev/null
after="$(inside systemctl show -P MainPID "$instance")"
[ "$after" != "$before" ] && [ "$after" != 0 ] || fail "the upgrade did not restart $instance ($before, then $after)"
echo "main process $before, then $after"

step "purge"
inside systemctl enable --quiet "$instance"
inside sh -c "DEBIAN_FRONTEND=noninteractive apt-get purge -y -q brevantolemory-cli >/dev/null"
inside systemctl is-active --quiet "$instance" && fail "$instance still runs after the purge"
inside test -e "$link" -o -L "$link" && fail "the purge left $link"
inside test -e /var/lib/brevantolemory && fail "the purge left /var/lib/brevantolemory"
inside sh -c 'ls /etc/systemd/system/*.wants/brevantolemory-monitor@* 2>/dev/null' && fail "the purge left the instance enabled"
echo "stopped, unlinked, its folder gone, no longer enabled"

inside systemctl poweroff || true
wait "$nspawn" || true
nspawn=""
echo "check-monitor: all checks passed"
