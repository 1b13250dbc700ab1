#!/usr/bin/env bash
# Makes (or finds in the cache) what the real-kernel stage boots: Debian's
# kernel and an initramfs of busybox-static, the modules the links need with
# everything they depend on, and the guest's init. Prints two lines,
# KERNEL=<path> and INITRD=<path>.
#   guest-image.sh CACHE_DIR
#
# The image is kept under CACHE_DIR in a folder named for the kernel package,
# its version and a digest of what goes into the initramfs besides it: a new
# kernel, busybox or init rebuilds it, and nothing else does. Two runs at once
# build it once (a lock), and a half-built image is never taken.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="$1"

# Images kept: the newest few, for checkouts whose init differs.
KEEP_IMAGES=3

# The drivers the links meet (USB gadget side and host side, HID and CDC ACM)
# and what the guest needs to reach the host's files (9p over virtio-pci).
MODULES=(configfs dummy_hcd libcomposite usb_f_hid usb_f_acm usbhid hid-generic cdc-acm 9p 9pnet_virtio virtio_pci)

fail() { echo "guest-image: $*" >&2; exit 1; }

# The kernel package Debian's linux-image-amd64 stands for now, and its version.
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
package_version() {
  apt-cache show --no-all-versions "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# An image built before, the newest, for a machine whose package lists do
# not name a kernel.
newest_cached() {
  local dir
  dir="$(ls -1dt "$cache"/linux-image-*/ 2>/dev/null | while read -r d; do
    [ -f "$d/vmlinuz" ] && [ -f "$d/initrd.img" ] && { echo "$d"; break; }; done)"
  [ -n "$dir" ] && echo "${dir%/}"
}

announce() {  # DIR
  echo "KERNEL=$1/vmlinuz"
  echo "INITRD=$1/initrd.img"
}

build() {  # PACKAGE TARGET_DIR
  local package="$1" target="$2" work
  work="$(mktemp -d "$cache/build.XXXXXX")"
  (cd "$work" && apt-get download -q "$package" >/dev/null 2>"$work/download.log") ||
    { cat "$work/download.log" >&2; fail "apt-get download $package failed"; }
  dpkg-deb -x "$work"/"$package"_*.deb "$work/kernel"
  local release="${package#linux-image-}"
  depmod -b "$work/kernel" "$release"
  local tree="$work/initramfs"
  mkdir -p "$tree/bin" "$tree/lib/modules"
  cp /bin/busybox "$tree/bin/busybox"
  cp "$here/init" "$tree/init"
  chmod 755 "$tree/init"
  # Each module once, after those it needs: the order insmod takes them in.
  local module file
  for module in "${MODULES[@]}"; do
    modprobe -d "$work/kernel" -S "$release" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
  done | awk '!seen[$0]++' > "$work/order"
  while read -r file; do
    cp "$file" "$tree/lib/modules/"
    basename "$file" >> "$tree/lib/modules/order"
  done < "$work/order"
  (cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) | gzip -1 > "$work/initrd.img"
  cp "$work/kernel/boot/vmlinuz-$release" "$work/vmlinuz"
  mkdir -p "$target.new"
  mv "$work/vmlinuz" "$work/initrd.img" "$target.new/"
  rm -rf "$target"
  mv "$target.new" "$target"
  rm -rf "$work"
}

main() {
  mkdir -p "$cache"
  command -v busybox >/dev/null && [ -x /bin/busybox ] || fail "busybox-static is not installed (scripts/setup.sh installs it)"
  local package version
  package="$(kernel_package)"
  version="${package:+$(package_version "$package")}"
  if [ -z "$package" ] || [ -z "$version" ]; then
    local cached
    cached="$(newest_cached)" || fail "the package lists name no linux-image-amd64 and nothing is cached in $cache"
    announce "$cached"
    return
  fi
  local digest
  digest="$(cat "$here/init" /bin/busybox <(printf '%s\n' "${MODULES[@]}") "${BASH_SOURCE[0]}" | sha256sum | cut -c1-12)"
  local target="$cache/${package}_${version}_${digest}"
  exec 9>"$cache/.lock"
  flock 9
  if [ ! -f "$target/vmlinuz" ] || [ ! -f "$target/initrd.img" ]; then
    echo "guest-image: building the guest of $package $version in $target" >&2
    # What a build cut short left behind (the lock is ours: none runs now).
    rm -rf "$cache"/build.* "$cache"/*.new
    build "$package" "$target"
    ls -1dt "$cache"/linux-image-*/ | tail -n +$((KEEP_IMAGES + 1)) | xargs -r rm -rf
  fi
  flock -u 9
  announce "$target"
}

main
