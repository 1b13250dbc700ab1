#!/usr/bin/env bash
# Builds the fuzz targets with clang into the given build directory and runs
# each on its seed corpus fuzz/corpus/<target>/, with fuzz/<target>.dict.
# Exits non-zero on the first crash, leak, sanitizer report, failed check or
# time-out of a single input; the input that did it lands in
# BUILD_DIR/fuzz-artifacts/.
#
#   fuzz/run-fuzz.sh BUILD_DIR [SECONDS] [RUNS] [TARGET...]
#
# SECONDS bounds each target's run (default 60; 0 = no bound). With RUNS,
# each target stops after that many executions and starts from a fixed seed
# (FUZZ_SEED, default 1), so that a long run can be repeated as it was; runs
# with different seeds can share a target's work. TARGETs default to all.
set -euo pipefail

build_dir="${1:?usage: fuzz/run-fuzz.sh BUILD_DIR [SECONDS] [RUNS] [TARGET...]}"
seconds="${2:-60}"
runs="${3:-}"
shift $(( $# < 3 ? $# : 3 ))
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"

# Each target and the longest input worth trying; every run's cost grows with
# its input, so each bound is just past what reaches every rule: an S19 file of
# about fifty lines (records may sit at any address, so every rule of the
# image is in reach), a device list of more than 128 sections of one key (the
# 128-entry bound itself needs only a large DEVICECOUNT), a uevent and a
# descriptor of a page each; HID replies of one and a half times the 4 KiB
# bound of one reply, serial replies of eight times their 128 bytes, and
# images of thirty records (RS232) to two hundred (UPS over HID).
declare -A max_len=(
  [fuzz_firmware_image]=2048
  [fuzz_device_list]=2048
  [fuzz_hid_descriptor]=8192
  [fuzz_hid_reply]=6144
  [fuzz_serial_reply]=1024
  [fuzz_transfer_image]=4096
)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_firmware_image fuzz_device_list fuzz_hid_descriptor fuzz_hid_reply fuzz_serial_reply
                                    fuzz_transfer_image)

# clang, and the fuzzer runtime that comes apart from it.
runtime="libclang_rt.fuzzer-$(uname -m).a"
if ! command -v clang++ >/dev/null || [ ! -e "$(clang++ -print-file-name="$runtime")" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q clang libclang-rt-dev ||
    { $sudo apt-get update -q && $sudo apt-get install -y -q clang libclang-rt-dev; }
fi

target_args=()
for name in "${targets[@]}"; do
  target_args+=(--target "$name")
done
"$root/scripts/setup.sh" "$build_dir" "${target_args[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBREVANTOLEMORY_FUZZ=ON -DBREVANTOLEMORY_GUI=OFF -DBREVANTOLEMORY_TESTS=OFF

# New inputs go to a scratch corpus so the committed seeds stay as they are;
# the targets work in a scratch directory too.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build_dir/fuzz-artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limits=(-max_total_time="$seconds")
[ -z "$runs" ] || limits+=(-runs="$runs" -seed="${FUZZ_SEED:-1}")
cd "$work"
for name in "${targets[@]}"; do
  [ -n "${max_len[$name]:-}" ] || { echo "$name: not a fuzz target" >&2; exit 2; }
  seeds="$root/fuzz/corpus/$name"
  mkdir -p "$work/$name"
  echo "== $name: ${runs:+$runs runs, }${seconds} s at most"
  start=$SECONDS
  "$build_dir/bin/$name" -dict="$root/fuzz/$name.dict" "${limits[@]}" \
    -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$name]}" \
    -print_final_stats=1 -artifact_prefix="$build_dir/fuzz-artifacts/$name-" \
    "$work/$name" "$seeds"
  echo "$name: no finding in $((SECONDS - start)) s; corpus $(find "$seeds" "$work/$name" -type f | wc -l) inputs"
done
