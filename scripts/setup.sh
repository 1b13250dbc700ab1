#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds into the given build directory. Used by ./run, ./test,
# ./package and CI.
#   setup.sh BUILD_DIR [--packaging] [--target NAME]... [CMAKE_ARG...]
# It compiles on every processor this process may use (nproc), or on as many
# as CMAKE_BUILD_PARALLEL_LEVEL says.
# --packaging also installs what building and checking the Debian packages
# needs;
# --target builds only the named targets (default: everything); the other
# arguments go to CMake when the build directory is first configured.
#
# Every build but a sanitizer or fuzz build compiles with the flags Debian
# builds its packages with (hardening included), and every build goes through
# ccache. debian/rules gives the package's build the same flags, and ./package
# this file's compiler cache: the package, built from a clean tree, then costs
# little more than the build before it, and a second checkout or build
# directory reuses what the first compiled.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache dpkg-dev
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra
  qt6-charts-dev qt6-svg-dev xvfb
  libinih-dev libcli11-dev nlohmann-json3-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest
  srecord libbenchmark-dev
  systemd
)

# The real-kernel stage of the tests (scripts/kernel/): QEMU and what the
# guest's initramfs is made of, udevd for the guest, and setpriv (from
# util-linux, essential) to run the tool as another user there. Installed
# without their recommendations (the guest has no network, no display), and
# not at all where the stage is skipped (BREVANTOLEMORY_SKIP_KERNEL_STAGE).
KERNEL_STAGE_PACKAGES=(qemu-system-x86 busybox-static kmod cpio udev util-linux)

# dpkg-buildpackage (dpkg-dev, above) with debhelper builds the packages
# from debian/; the rest checks them and what they install: debootstrap and
# systemd-nspawn boot the container that the station monitor runs in, and
# systemd (above) verifies its unit.
PACKAGING_PACKAGES=(
  debhelper
  lintian appstream desktop-file-utils man-db
  debootstrap systemd-container
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get that waits for another package manager (an upgrade running in the
# background, a second build) to let go of its lock, instead of failing.
APT_LOCK_WAIT_S=600
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT_S" "$@"
}

install_missing_packages() {  # [--no-install-recommends] PACKAGE...
  local options=()
  if [ "${1:-}" = --no-install-recommends ]; then
    options+=("$1")
    shift
  fi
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
  if ! apt_get install -y -q "${options[@]}" "${missing[@]}"; then
    apt_get update -q
    apt_get install -y -q "${options[@]}" "${missing[@]}"
  fi
}

# Debian's compiler and linker flags. Without the source path that Debian
# maps in them: it differs between checkouts, and the compiler cache would
# share nothing between them (debian/rules leaves it out too).
use_debian_build_flags() {
  eval "$(DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath" \
    dpkg-buildflags --export=sh)"
  # CMake reads CFLAGS, CXXFLAGS and LDFLAGS, not CPPFLAGS.
  export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
}

# ccache, unless a launcher was chosen already. Paths below the checkout
# count as relative and the build directory is left out of the key, so that
# the package's build directory, other build directories and other checkouts
# share what is cached; the sloppiness lets the test suites' precompiled
# headers be cached (no source uses the time macros).
use_compiler_cache() {
  local root="$1"
  command -v ccache >/dev/null || return 0
  local sloppiness="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  # The cache's folder named, since a package build gives the compiler a
  # HOME of its own; one locale, since the cache tells compilers apart by
  # theirs and a package build sets LC_ALL.
  local launcher="env;-u;LC_ALL;-u;LC_CTYPE;-u;LC_MESSAGES;LANG=C.UTF-8"
  launcher+=";CCACHE_DIR=$(ccache -k cache_dir);CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1"
  launcher+=";CCACHE_SLOPPINESS=$sloppiness;ccache"
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-$launcher}"
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-$launcher}"
}

# promtool checks the Prometheus files the tests write. Debian ships it in
# the prometheus package, together with the monitoring server, its service
# and 50 MB more: only promtool is unpacked from the package into the build
# directory, so that nothing is installed and no service starts. The suite
# skips that check when promtool could not be had (no package list, no
# network); a promtool on PATH serves as well.
fetch_promtool() {
  local dest="$1/promtool"
  if [ -x "$dest/usr/bin/promtool" ] || command -v promtool >/dev/null; then
    return 0
  fi
  local download
  download="$(mktemp -d)"
  if ! (cd "$download" && apt-get download -q prometheus >/dev/null 2>&1); then
    apt_get update -q >/dev/null 2>&1 || true
    if ! (cd "$download" && apt-get download -q prometheus >/dev/null 2>&1); then
      echo "setup: could not fetch promtool (Debian package prometheus); its check of the Prometheus files is skipped" >&2
      rm -rf "$download"
      return 0
    fi
  fi
  mkdir -p "$dest"
  dpkg-deb --fsys-tarfile "$download"/prometheus_*.deb | tar -x -C "$dest" ./usr/bin/promtool
  rm -rf "$download"
}

main() {
  local build_dir="$1"
  shift
  local packages=("${PACKAGES[@]}")
  local targets=()
  local cmake_args=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --packaging) packages+=("${PACKAGING_PACKAGES[@]}") ;;
      --target) targets+=("$2"); shift ;;
      *) cmake_args+=("$1") ;;
    esac
    shift
  done
  # shellcheck disable=SC2086  # EXTRA_PACKAGES is a list of names
  install_missing_packages "${packages[@]}" ${EXTRA_PACKAGES:-}
  if [ -z "${BREVANTOLEMORY_SKIP_KERNEL_STAGE:-}" ] || [ "${BREVANTOLEMORY_SKIP_KERNEL_STAGE}" = 0 ]; then
    install_missing_packages --no-install-recommends "${KERNEL_STAGE_PACKAGES[@]}"
  fi
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ ! -f "$build_dir/build.ninja" ]; then
    # _FORTIFY_SOURCE's checked copies of the string functions slip past
    # the sanitizers' own (the fuzz targets run under sanitizers too).
    if [[ " ${cmake_args[*]} " != *" -DBREVANTOLEMORY_SANITIZE="[a-z]* &&
          " ${cmake_args[*]} " != *" -DBREVANTOLEMORY_FUZZ=ON "* ]]; then
      use_debian_build_flags
    fi
    use_compiler_cache "$root"
    # Debug information as line tables and function names: what backtraces
    # and sanitizer reports need (the package strips even that), at a fifth
    # less compile time than the full form, which a Debug build has.
    local line_tables="-O2 -g1 -DNDEBUG"
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$line_tables" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$line_tables" "${cmake_args[@]}"
  fi
  # The suites of a whole build check the Prometheus files with promtool;
  # sanitizer and fuzz builds leave that check to this one.
  if [ ${#targets[@]} -eq 0 ] && [[ " ${cmake_args[*]} " != *" -DBREVANTOLEMORY_SANITIZE="* &&
        " ${cmake_args[*]} " != *" -DBREVANTOLEMORY_FUZZ=ON "* && " ${cmake_args[*]} " != *" -DBREVANTOLEMORY_TESTS=OFF "* ]]; then
    fetch_promtool "$build_dir"
  fi
  # As many compiles at once as the machine gives this process processors
  # (nproc follows taskset and the container's share), unless the environment
  # chose: CMAKE_BUILD_PARALLEL_LEVEL, which CMake itself reads too.
  local jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  if [ ${#targets[@]} -eq 0 ]; then
    cmake --build "$build_dir" -j"$jobs"
  else
    cmake --build "$build_dir" -j"$jobs" --target "${targets[@]}"
  fi
}

# ./package sources this file for its package lists and helpers.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
