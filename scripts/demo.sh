#!/usr/bin/env bash
# The window against simulated devices, no hardware needed: a working folder
# of its own whose device list names a UPS over HID, the USB card and a UPS
# on a serial port, each played by upssim. Every process started here is
# ended here: when the window closes, on Ctrl-C and on SIGTERM.
#   demo WINDOW [--slow] [WINDOW_OPTION...]
# --slow: every answer (a firmware frame's too) takes as long as a real
# unit's, so that an update's progress and Cancel can be watched. The RS232
# unit always runs at its line's pace.
# `brevantolemory --demo` runs this (installed as
# /usr/libexec/brevantolemory/demo); upssim is the one beside WINDOW, else
# the one on PATH.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: demo WINDOW [OPTION...]" >&2; exit 2; }
window_program="$1"
shift
# Values that move as a unit's do; --slow paces every answer as well.
pace=(--live)
window_options=()
for option in "$@"; do
  if [ "$option" = "--slow" ]; then
    pace+=(--delay 40)
  else
    window_options+=("$option")
  fi
done
upssim="$(dirname "$window_program")/upssim"
if [ ! -x "$upssim" ]; then
  upssim="$(command -v upssim)" || {
    echo "brevantolemory: --demo needs upssim (package brevantolemory-cli)" >&2
    exit 1
  }
fi

demo="$(mktemp -d)"
sims=()
window=""
cleanup() {
  trap - INT TERM
  local pids=("${sims[@]}")
  [ -z "$window" ] || pids+=("$window")
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_sim() {  # NAME ARGS...: starts a simulator, waits for its first line
  local out="$demo/sim-$1.out"
  shift
  "$upssim" "$@" >"$out" &
  sims+=($!)
  until [ -s "$out" ]; do
    kill -0 "${sims[-1]}" 2>/dev/null || { echo "brevantolemory: upssim $* did not start" >&2; exit 1; }
    sleep 0.1
  done
}

hid_root="$demo/hidraw"
mkdir -p "$hid_root"
start_sim ups-hid hid --root "$hid_root" --index 0 --pid 75 --serial-number 0421 "${pace[@]}"
start_sim card hid --root "$hid_root" --index 1 --pid 129 --serial-number 0007 "${pace[@]}"
# The RS232 unit's bytes take the time its line's rate gives them, as a real line's do.
start_sim ups-serial serial --line-pace "${pace[@]}"
serial_pty="$(head -n 1 "$demo/sim-ups-serial.out")"

cat >"$demo/UPSDeviceList.ini" <<INI
[DEVICELIST]
DEVICECOUNT=3
[DEVICE0]
VID=0x1209
PID=75
MODEL=TR3000 (simulated, HID)
INTERFACE=HID
[DEVICE1]
VID=0x1209
PID=129
MODEL=TR USB card (simulated)
INTERFACE=HID
[DEVICE2]
VID=0
PID=0
MODEL=TQ1000 (simulated, RS232)
INTERFACE=COM1
[COMPORTS]
COM1=$serial_pty
INI

# In the background, so that a signal to this script is handled at once.
BREVANTOLEMORY_HIDRAW_ROOT="$hid_root" "$window_program" -C "$demo" ${window_options[@]+"${window_options[@]}"} &
window=$!
status=0
wait "$window" || status=$?
window=""  # reaped: its number may belong to another process now
exit "$status"
