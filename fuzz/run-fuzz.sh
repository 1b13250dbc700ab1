#!/usr/bin/env bash
# Builds the fuzz targets with clang into the given build directory and runs
# each for a bounded time (default 60 s) on its seed corpus. Exits non-zero
# on any crash, leak, sanitizer report or time-out of a single input.
#
#   fuzz/run-fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail

build_dir="${1:?usage: fuzz/run-fuzz.sh BUILD_DIR [SECONDS]}"
seconds="${2:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"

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
cmake --build "$build_dir" -j2 --target fuzz_firmware_image

# New inputs go to a scratch corpus so the committed seeds stay as they are;
# the target works in a scratch directory too.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build_dir/fuzz-artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$work"
"$build_dir/bin/fuzz_firmware_image" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$build_dir/fuzz-artifacts/" \
  "$work/corpus" "$root/fuzz/corpus"
echo "fuzz_firmware_image: no crash, leak or sanitizer report in ${seconds} s"
