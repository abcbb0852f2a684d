#!/bin/sh
# A small disk for tests that need a full or nearly full volume:
#   small-disk.sh mount DIR SIZE_KB   a fresh tmpfs of SIZE_KB KiB at DIR
#   small-disk.sh umount DIR          takes it away again
# Wine sees DIR through its Z: drive, and GetDiskFreeSpaceExW there reports
# the tmpfs's own free space. Needs root (CI and the developers' machines
# run as root); a mount left by an interrupted run is replaced.
set -eu
usage() {
  echo "usage: $0 mount DIR SIZE_KB | umount DIR" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1
dir=$2
case $action in
mount)
  [ $# -eq 3 ] || usage
  size=$3
  case $size in '' | *[!0-9]*) usage ;; esac
  mkdir -p "$dir"
  if mountpoint -q "$dir"; then
    umount "$dir"
  fi
  mount -t tmpfs -o "size=${size}k,mode=0777" tmpfs "$dir"
  ;;
umount)
  [ $# -eq 2 ] || usage
  if mountpoint -q "$dir"; then
    umount "$dir"
  fi
  rmdir "$dir" 2>/dev/null || true
  ;;
*) usage ;;
esac
