#!/usr/bin/env bash
# Runs ./test from a fresh clone of the committed HEAD inside a clean Debian 12 chroot, where nothing was
# installed by hand: what the package list misses fails here. Needs root; not part of ./test.
#   clean-room.sh [ROOT_DIR] [ctest options]     (ROOT_DIR: default /var/tmp/tarnwell-cleanroom)
# An existing ROOT_DIR is reused: it then holds what earlier runs' ./test installed from the list,
# and nothing else.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
root="${1:-/var/tmp/tarnwell-cleanroom}"
shift || true

[ "$(id -u)" -eq 0 ] || { echo "clean-room.sh needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
fi
if [ ! -x "$root/usr/bin/apt-get" ]; then
  mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)"
  debootstrap --variant=minbase bookworm "$root" "${mirror:-http://deb.debian.org/debian}"
fi
# The same suites as the host (updates and security too), so versions match what CI installs.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# debootstrap leaves no hosts file; every installed Debian system has one, and the tests use localhost.
[ -s "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
# Packages install without starting daemons: the tests start their own.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

rm -rf "$root/src"
git clone -q "$repo" "$root/src"

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$root/$m"
  case "$m" in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    dev/shm) mount -t tmpfs -o mode=1777 shm "$root/dev/shm" ;;
    *) mount --bind "/$m" "$root/$m" ;;
  esac
  mounted+=("$root/$m")
done
mount -t tmpfs -o mode=1777 tmp "$root/tmp"
mounted+=("$root/tmp")

start=$(date +%s)
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CI=true \
  bash -c 'cd /src && ./test "$@"' _ "$@"
rc=$?
set -e
echo "clean-room ./test exited $rc after $(( $(date +%s) - start )) s (commit $(git -C "$root/src" rev-parse --short HEAD))"
exit $rc
