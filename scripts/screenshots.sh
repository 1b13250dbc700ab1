#!/usr/bin/env bash
# Makes the README's screenshots again: the demo's simulated units, and the
# window driven through a typed command, a cycle, a battery test and a UPS
# firmware update on an X server of its own (Xvfb), with Qt's own dialogs and
# the settings of a first start. The pictures replace those in docs/.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs}"
"$root/scripts/setup.sh" "$build" --target brevantolemory-screenshots --target upssim

scratch="$(mktemp -d)"
server=""
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  [ -z "$server" ] || wait "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# -displayfd: the server picks a free display and writes its number once it
# takes connections.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" 2>"$scratch/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$scratch/display" ] || { echo "screenshots: Xvfb did not come up" >&2; exit 1; }

mkdir -p "$out" "$scratch/config" "$scratch/state" "$scratch/data"
env -u QT_QPA_PLATFORMTHEME -u XDG_CURRENT_DESKTOP -u WAYLAND_DISPLAY \
  DISPLAY=":$(head -n 1 "$scratch/display")" QT_QPA_PLATFORM=xcb \
  XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" XDG_DATA_HOME="$scratch/data" \
  "$root/scripts/demo.sh" "$build/bin/brevantolemory-screenshots" \
  --out "$out" --firmware "$root/tests/data/firmware/ups-f9e0.s19"
