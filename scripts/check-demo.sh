#!/usr/bin/env bash
# Checks that ./run --demo ends every process it starts: when the window
# closes, at Ctrl-C, and when the script itself gets SIGTERM. Each run is a
# job of its own, as from an interactive shell: a process group that Ctrl-C
# reaches as a whole, and where whatever it leaves behind is found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QT_QPA_PLATFORM=offscreen
export BREVANTOLEMORY_INSTANCE_NAME
BREVANTOLEMORY_INSTANCE_NAME="$(mktemp -u)"

# Building first keeps the start-up deadline short.
"$root/scripts/setup.sh" "$root/build" --target brevantolemory --target brevantolemory-cli --target upssim

START_DEADLINE_S=60
EXIT_DEADLINE_S=30

job=""
fail() { echo "check-demo: $*" >&2; exit 1; }
# A check that fails ends what it started.
end_job() { [ -z "$job" ] || kill -TERM -- "-$job" 2>/dev/null || true; }
trap end_job EXIT

# The window holds SIGTERM for its event loop from early in main(); before
# that a SIGTERM would simply kill it, which is not the close being checked.
handles_sigterm() {  # PID
  local blocked
  blocked="$(awk '/^SigBlk:/ { print $2 }' "/proc/$1/status" 2>/dev/null)" || return 1
  [ -n "$blocked" ] && (( (16#$blocked >> 14) & 1 ))
}

wait_for_window() {  # GROUP: prints the window's process id once it runs
  local group="$1" waited=0 pid
  until pid="$(pgrep -g "$group" -x brevantolemory)" && handles_sigterm "$pid"; do
    [ "$waited" -lt $((START_DEADLINE_S * 10)) ] || fail "no window after ${START_DEADLINE_S} s"
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "$pid"
}

check_case() {  # HOW EXPECTED_STATUS...
  local how="$1"
  shift
  # Job control gives the job its own process group and leaves SIGINT to it.
  set -m
  "$root/run" --demo >/dev/null 2>&1 &
  local script=$!
  job=$script
  set +m
  local window
  window="$(wait_for_window "$script")"
  local sims
  sims="$(pgrep -g "$script" -x upssim | wc -l)"
  [ "$sims" -eq 3 ] || fail "$how: $sims simulators run, not 3"
  case "$how" in
    window-closes) kill -TERM "$window" ;;
    ctrl-c) kill -INT -- "-$script" ;;
    sigterm) kill -TERM "$script" ;;
  esac
  local status=0
  timeout "$EXIT_DEADLINE_S" tail --pid="$script" -f /dev/null || fail "$how: ./run did not end"
  wait "$script" || status=$?
  local left
  left="$(pgrep -g "$script" -a || true)"
  [ -z "$left" ] || fail "$how: left running: $left"
  job=""
  [[ " $* " == *" $status "* ]] || fail "$how: ./run ended with $status, not $*"
  echo "$how: ./run --demo ended with $status, nothing of it left running"
}

check_case window-closes 0
# The window ends cleanly at Ctrl-C too; whichever of the two ends first.
check_case ctrl-c 130 0
check_case sigterm 143
