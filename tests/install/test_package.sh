#!/bin/sh
# Makes the release archive and checks that unpacking it in an emulator's
# directory puts the program right there, with no folder of its own.
# usage: test_package.sh CPACK BUILD_DIR
set -eu
cpack=$1
build=$2

fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && "$cpack" -G TGZ -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/out/vorlin-*.tar.gz
[ -f "$1" ] || fail "no archive named vorlin-*.tar.gz"

tar -tzf "$1" | sed 's|^\./||' >"$work/entries"
! grep -q / "$work/entries" || fail "the archive holds folders: $(tr '\n' ' ' <"$work/entries")"
grep -qx vorlin "$work/entries" || fail "the archive holds no program named vorlin"
if [ -f "$build/src/vorlin_webview.so" ]; then
  grep -qx vorlin_webview.so "$work/entries" || fail "the archive lacks the download panel's web view"
fi

mkdir -p "$work/emulator/sstates"
tar -xzf "$1" -C "$work/emulator"
[ -x "$work/emulator/vorlin" ] || fail "unpacked, the program is not beside the emulator"
echo "PASS: $(basename "$1") unpacks vorlin beside the emulator"
