#!/usr/bin/env bash
# The real-kernel stage: boots Debian's kernel in QEMU (see run-guest.sh) and
# runs the suite SUITE (test_kernel) in it, against USB gadgets of dummy_hcd
# and the kernel's own hidraw, usbhid, cdc-acm and tty drivers, with udevd
# applying the package's udev rule. Each case's result lands in
# RESULTS_DIR/cases/, where case-result.sh gives it to ctest; this prints
# the cases with their times and how long the stage took.
#   stage.sh SUITE RESULTS_DIR
# Exits 0 when the guest ran the suite to its end (the cases report their
# own failures), 77 when the stage is skipped, 1 when it could not run.
# BREVANTOLEMORY_SKIP_KERNEL_STAGE=1 skips it, on a machine where QEMU cannot run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
suite="$1"
results="$2"

# dummy_hcd's controllers: the most units a case plugs in at once, and one more.
UNITS=4
# Bounds of the guest: its start, and all of it. Together below ctest's
# timeout of the stage, so that the stage ends them itself, QEMU with them.
BOOT_S=60
RUN_S=200
# The suite's own bound inside the guest, so that it ends before the guest's.
SUITE_S=185

started=$SECONDS
rm -rf "$results"
mkdir -p "$results/cases"

if [ -n "${BREVANTOLEMORY_SKIP_KERNEL_STAGE:-}" ] && [ "${BREVANTOLEMORY_SKIP_KERNEL_STAGE}" != 0 ]; then
  echo "BREVANTOLEMORY_SKIP_KERNEL_STAGE is set: the real-kernel stage is skipped" | tee "$results/skipped"
  exit 77
fi

# The folders the guest must see as they are on the host, whatever the
# guest mounts over (its own /tmp and /run): the checkout and the build.
printf '%s\n' "$root" "$(cd "$(dirname "$suite")/.." && pwd)" > "$results/dirs"

cat > "$results/run.sh" <<RUN
# In the guest, chrooted in the host's tree: udevd with the package's rule,
# then the suite, within its bound.
set -e
results="\$1"
mkdir -p /run/udev/rules.d
cp "$root/packaging/70-brevantolemory-card.rules" /run/udev/rules.d/
/lib/systemd/systemd-udevd --daemon
export HOME=/tmp TMPDIR=/tmp PATH=/usr/sbin:/usr/bin:/sbin:/bin
cd /tmp
timeout -k 5 $SUITE_S "$suite" --results "\$results" > "\$results/suite.log" 2>&1
echo \$? > "\$results/suite.status"
RUN

status=0
"$here/run-guest.sh" "$results" "$UNITS" "$BOOT_S" "$RUN_S" || status=$?
took=$((SECONDS - started))

if [ -f "$results/suite.log" ]; then
  cat "$results/suite.log"
fi
echo
echo "== real-kernel stage: cases and their times"
for file in "$results"/cases/*.result; do
  [ -e "$file" ] || continue
  name="$(basename "$file" .result)"
  read -r outcome seconds < "$file"
  printf '%-8s %6s s  %s\n' "$outcome" "$seconds" "$name"
done
echo "== real-kernel stage: ${took} s in all"

if [ ! -f "$results/suite.status" ]; then
  echo "stage: the suite did not run in the guest (run-guest.sh: $status); its console:" >&2
  tail -20 "$results/console.log" >&2 2>/dev/null || true
  echo "stage: where QEMU cannot run, BREVANTOLEMORY_SKIP_KERNEL_STAGE=1 skips this stage" >&2
  exit 1
fi
suite_status="$(cat "$results/suite.status")"
case "$suite_status" in
  0|1) ;;  # ran to its end; each case tells its own outcome
  124|137) echo "stage: the suite did not end within ${SUITE_S} s in the guest" >&2; exit 1 ;;
  *) echo "stage: the suite could not run in the guest (status $suite_status):" >&2
     tail -5 "$results/suite.log" >&2
     exit 1 ;;
esac
exit 0
