#!/usr/bin/env bash
# Builds the fuzz targets with clang into the given build directory and runs
# each for a bounded time (default 60 s per target) on its seed corpus
# fuzz/corpus/<target>/, with fuzz/<target>.dict where there is one. Exits
# non-zero on the first crash, leak, sanitizer report, failed check or time-out
# of a single input; the input that did it lands in BUILD_DIR/fuzz-artifacts/.
#
#   fuzz/run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail

build_dir="${1:?usage: fuzz/run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}"
seconds="${2:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"

# Target and the longest input worth trying: an S19 file of a few hundred
# lines, a device list of more than 128 short sections, a uevent and a descriptor of a page
# each.
targets=(
  "fuzz_firmware_image 16384"
  "fuzz_device_list 4096"
  "fuzz_hid_descriptor 8192"
)

# clang, and the fuzzer runtime that comes apart from it.
runtime="libclang_rt.fuzzer-$(uname -m).a"
if ! command -v clang++ >/dev/null || [ ! -e "$(clang++ -print-file-name="$runtime")" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q clang libclang-rt-dev ||
    { $sudo apt-get update -q && $sudo apt-get install -y -q clang libclang-rt-dev; }
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBREVANTOLEMORY_FUZZ=ON -DBREVANTOLEMORY_GUI=OFF -DBREVANTOLEMORY_TESTS=OFF
names=()
for entry in "${targets[@]}"; do names+=("${entry%% *}"); done
cmake --build "$build_dir" -j2 --target "${names[@]}"

# New inputs go to a scratch corpus so the committed seeds stay as they are;
# the targets work in a scratch directory too.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build_dir/fuzz-artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$work"
for entry in "${targets[@]}"; do
  read -r name max_len <<<"$entry"
  seeds="$root/fuzz/corpus/$name"
  [ -d "$seeds" ] || { echo "$name: no seed corpus at $seeds" >&2; exit 1; }
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  mkdir -p "$work/$name"
  echo "== $name: ${seconds} s"
  "$build_dir/bin/$name" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$build_dir/fuzz-artifacts/$name-" \
    "$work/$name" "$seeds"
  echo "$name: no finding in ${seconds} s"
done
