#!/bin/sh
# A small file system for tests that need a full disk (the suite runs as
# root in CI): a tmpfs of SIZE_KB kibibytes mounted on DIR, and taken away
# again. Wine sees it through its Z: drive.
#   small-disk.sh mount DIR SIZE_KB
#   small-disk.sh umount DIR
set -eu
case "${1:-}" in
mount)
    mkdir -p "$2"
    mount -t tmpfs -o "size=${3}k" tmpfs "$2"
    ;;
umount)
    umount "$2"
    rmdir "$2" 2>/dev/null || true
    ;;
*)
    echo "usage: small-disk.sh mount DIR SIZE_KB | umount DIR" >&2
    exit 2
    ;;
esac
