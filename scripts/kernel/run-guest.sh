#!/usr/bin/env bash
# Boots the guest and runs RESULTS_DIR/run.sh in it (see init), with the
# host's whole tree read-only and RESULTS_DIR writable, and waits for it to
# power off: at most BOOT_S seconds until its init runs, RUN_S seconds in all.
# However it ends (done, a deadline, a signal, this script killed), QEMU ends
# with it. The guest's console goes to RESULTS_DIR/console.log.
#   run-guest.sh RESULTS_DIR UNITS BOOT_S RUN_S
# Exits with the script's status, or 124 when a deadline passed, 125 when the
# guest could not run it.
#
# QEMU emulates the processor (TCG) unless KVM answers in time: the first run
# on a machine tries KVM with a short bound and remembers the outcome in the
# cache, for this host kernel and this QEMU.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
results="$(cd "$1" && pwd)"
units="$2"
boot_s="$3"
run_s="$4"
cache="${BREVANTOLEMORY_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brevantolemory/kernel}"

# A KVM guest that works starts its init within this; one that hangs never does.
KVM_BOOT_S=8
# What SIGTERM leaves QEMU before SIGKILL.
QEMU_STOP_S=2

fail() { echo "run-guest: $*" >&2; exit 125; }

command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is not installed (scripts/setup.sh installs it)"
image="$("$here/guest-image.sh" "$cache")" || fail "no guest image"
kernel="$(sed -n 's/^KERNEL=//p' <<<"$image")"
initrd="$(sed -n 's/^INITRD=//p' <<<"$image")"
console="$results/console.log"
started=$SECONDS

# RESULTS_DIR/dirs: folders the guest mounts again at their own paths, read-only,
# over what its init mounts on the host's tree (a checkout under /tmp).
dir_shares=()
index=0
while IFS= read -r dir; do
  [ -n "$dir" ] || continue
  dir_shares+=(-fsdev "local,id=dir$index,path=$dir,security_model=none,readonly=on,multidevs=remap"
               -device "virtio-9p-pci,fsdev=dir$index,mount_tag=dir$index")
  index=$((index + 1))
done < <(cat "$results/dirs" 2>/dev/null)

qemu=""
stop_qemu() {
  [ -n "$qemu" ] || return 0
  kill -TERM "$qemu" 2>/dev/null || true
  local waited=0
  while kill -0 "$qemu" 2>/dev/null && [ "$waited" -lt $((QEMU_STOP_S * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$qemu" 2>/dev/null || true
  wait "$qemu" 2>/dev/null || true
  qemu=""
}
trap stop_qemu EXIT
trap 'stop_qemu; exit 124' INT TERM HUP

start_qemu() {  # ACCEL
  local cpu=max
  [ "$1" = kvm ] && cpu=host
  : > "$console"
  # SIGKILL for QEMU should this script be killed (by ctest's timeout) before its traps run.
  setpriv --pdeathsig KILL -- qemu-system-x86_64 -nodefaults -no-user-config -nographic -no-reboot \
    -machine pc -accel "$1" -cpu "$cpu" -smp 2 -m 1024 \
    -kernel "$kernel" -initrd "$initrd" \
    -append "console=ttyS0 panic=-1 quiet loglevel=3 brevantolemory.units=$units" \
    -serial "file:$console" -monitor none \
    -fsdev "local,id=host,path=/,security_model=none,readonly=on,multidevs=remap" \
    -device virtio-9p-pci,fsdev=host,mount_tag=host \
    -fsdev "local,id=results,path=$results,security_model=none" \
    -device virtio-9p-pci,fsdev=results,mount_tag=results \
    "${dir_shares[@]}" &
  qemu=$!
}

# 0 once the guest's init runs; 1 when QEMU ended first, 2 when BOUND passed.
wait_for_init() {  # BOUND_S
  local since=$SECONDS
  until grep -q "brevantolemory-guest: up" "$console" 2>/dev/null; do
    kill -0 "$qemu" 2>/dev/null || return 1
    (( SECONDS - since < $1 )) || return 2
    sleep 0.2
  done
}

kvm_verdict="$cache/kvm-$(uname -r)-$(qemu-system-x86_64 --version | head -1 | tr -c 'A-Za-z0-9.\n' _)"
booted=""
if [ -w /dev/kvm ] && [ "$(cat "$kvm_verdict" 2>/dev/null)" != no ]; then
  start_qemu kvm
  status=0
  wait_for_init "$KVM_BOOT_S" || status=$?
  if [ "$status" = 0 ]; then
    echo yes > "$kvm_verdict"
    booted=kvm
  else
    if [ "$status" = 1 ]; then
      echo "run-guest: QEMU did not run with KVM; emulating the processor" >&2
    else
      echo "run-guest: KVM did not start the guest within ${KVM_BOOT_S} s; emulating the processor" >&2
    fi
    echo no > "$kvm_verdict"
    stop_qemu
  fi
fi
if [ -z "$booted" ]; then
  start_qemu tcg
  status=0
  wait_for_init "$boot_s" || status=$?
  [ "$status" != 1 ] || fail "QEMU ended before the guest started: $(tail -5 "$console")"
  [ "$status" != 2 ] || { echo "run-guest: the guest did not start within $boot_s s" >&2; exit 124; }
  booted=tcg
fi

while kill -0 "$qemu" 2>/dev/null; do
  (( SECONDS - started < run_s )) || { echo "run-guest: the guest did not end within $run_s s" >&2; exit 124; }
  sleep 0.2
done
wait "$qemu" || true
qemu=""
status="$(sed -n 's/^brevantolemory-guest: exit \([0-9]*\).*/\1/p' "$console" | tail -1)"
[ -n "$status" ] || fail "the guest ended without a status: $(tail -5 "$console")"
exit "$status"
