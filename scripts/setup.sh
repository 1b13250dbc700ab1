#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds into the given build directory. Used by ./run, ./test,
# ./package and CI.
#   setup.sh BUILD_DIR [--packaging] [--target NAME]... [CMAKE_ARG...]
# --packaging also installs what building and checking the .deb needs, and
# compiles with the flags Debian builds its packages with (hardening included);
# --target builds only the named targets (default: everything); the other
# arguments go to CMake when the build directory is first configured.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra
  qt6-charts-dev qt6-svg-dev xvfb
  libinih-dev libcli11-dev nlohmann-json3-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest
  srecord libbenchmark-dev
)

# CPack's DEB generator computes dependencies with dpkg-shlibdeps and finds
# the binaries with file; the rest checks the package and what it installs.
PACKAGING_PACKAGES=(
  dpkg-dev file
  lintian appstream desktop-file-utils man-db
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! as_root apt-get install -y -q "${missing[@]}"; then
    as_root apt-get update -q
    as_root apt-get install -y -q "${missing[@]}"
  fi
}

main() {
  local build_dir="$1"
  shift
  local packages=("${PACKAGES[@]}")
  local packaging=0
  local targets=()
  local cmake_args=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --packaging) packaging=1; packages+=("${PACKAGING_PACKAGES[@]}") ;;
      --target) targets+=("$2"); shift ;;
      *) cmake_args+=("$1") ;;
    esac
    shift
  done
  # shellcheck disable=SC2086  # EXTRA_PACKAGES is a list of names
  install_missing_packages "${packages[@]}" ${EXTRA_PACKAGES:-}
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ "$packaging" -eq 1 ]; then
    # CMake reads CFLAGS, CXXFLAGS and LDFLAGS, not CPPFLAGS.
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  fi
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
  fi
  if [ ${#targets[@]} -eq 0 ]; then
    cmake --build "$build_dir" -j2
  else
    cmake --build "$build_dir" -j2 --target "${targets[@]}"
  fi
}

main "$@"
