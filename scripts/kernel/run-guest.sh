#!/usr/bin/env bash
# Boots the guest and runs RESULTS_DIR/run.sh in it (see init), with the
# host's whole tree read-only and RESULTS_DIR writable, and waits for it to
# power off: at most BOOT_S seconds until its init runs, RUN_S seconds in all.
# However it ends (done, a deadline, a signal), QEMU is gone when this returns.
# The guest's console goes to RESULTS_DIR/console.log.
#   run-guest.sh RESULTS_DIR UNITS BOOT_S RUN_S
# Exits with the script's status, or 124 when a deadline passed, 125 when the
# guest could not run it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
results="$(cd "$1" && pwd)"
units="$2"
boot_s="$3"
run_s="$4"
cache="${BREVANTOLEMORY_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brevantolemory/kernel}"

fail() { echo "run-guest: $*" >&2; exit 125; }

command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is not installed (scripts/setup.sh installs it)"
image="$("$here/guest-image.sh" "$cache")" || fail "no guest image"
kernel="$(sed -n 's/^KERNEL=//p' <<<"$image")"
initrd="$(sed -n 's/^INITRD=//p' <<<"$image")"

console="$results/console.log"
: > "$console"
qemu=""
stop_qemu() {
  [ -n "$qemu" ] || return 0
  kill -TERM "$qemu" 2>/dev/null || true
  for _ in $(seq 20); do kill -0 "$qemu" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$qemu" 2>/dev/null || true
  wait "$qemu" 2>/dev/null || true
  qemu=""
}
trap stop_qemu EXIT
trap 'stop_qemu; exit 124' INT TERM HUP

qemu-system-x86_64 -nodefaults -no-user-config -nographic -no-reboot \
  -machine pc -accel tcg -cpu max -smp 2 -m 1024 \
  -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3 brevantolemory.units=$units" \
  -serial "file:$console" -monitor none \
  -fsdev "local,id=host,path=/,security_model=none,readonly=on,multidevs=remap" \
  -device virtio-9p-pci,fsdev=host,mount_tag=host \
  -fsdev "local,id=results,path=$results,security_model=none" \
  -device virtio-9p-pci,fsdev=results,mount_tag=results &
qemu=$!

started=$SECONDS
until grep -q "brevantolemory-guest: up" "$console" 2>/dev/null; do
  kill -0 "$qemu" 2>/dev/null || fail "QEMU ended before the guest started: $(tail -5 "$console")"
  (( SECONDS - started < boot_s )) || { echo "run-guest: the guest did not start within $boot_s s" >&2; exit 124; }
  sleep 0.2
done
until ! kill -0 "$qemu" 2>/dev/null; do
  (( SECONDS - started < run_s )) || { echo "run-guest: the guest did not end within $run_s s" >&2; exit 124; }
  sleep 0.2
done
wait "$qemu" || true
qemu=""
status="$(sed -n 's/^brevantolemory-guest: exit \([0-9]*\).*/\1/p' "$console" | tail -1)"
[ -n "$status" ] || fail "the guest ended without a status: $(tail -5 "$console")"
exit "$status"
