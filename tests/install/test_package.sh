#!/bin/sh
# Makes the release archive and checks that unpacking it in an emulator's
# directory puts the program right there, with no folder of its own, and its
# licences, notices and the game title table in the one folder "Vorlin
# licences" beside it.
# usage: test_package.sh CPACK BUILD_DIR
set -eu
cpack=$1
build=$2
source=$(dirname "$0")/../..

fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && "$cpack" -G TGZ -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/out/vorlin-*.tar.gz
[ -f "$1" ] || fail "no archive named vorlin-*.tar.gz"

licences="Vorlin licences"
tar -tzf "$1" | sed 's|^\./||' | grep . >"$work/entries"
grep -v "^$licences/" "$work/entries" >"$work/top" || true
! grep -q / "$work/top" || fail "the archive holds folders: $(tr '\n' ' ' <"$work/top")"
grep -qx vorlin "$work/top" || fail "the archive holds no program named vorlin"
if [ -f "$build/src/vorlin_webview.so" ]; then
  grep -qx vorlin_webview.so "$work/top" || fail "the archive lacks the download panel's web view"
fi
for f in LICENSE.txt xxHash-LICENSE.txt psx-titles.tsv psx-titles.LICENSE.txt psx-titles.NOTICE.txt; do
  grep -qx "$licences/$f" "$work/entries" || fail "the archive lacks $licences/$f"
done
! grep -Eq '^(bin|lib|share|usr)/' "$work/entries" || fail "the archive holds the package's layout"

mkdir -p "$work/emulator/sstates"
tar -xzf "$1" -C "$work/emulator"
[ -x "$work/emulator/vorlin" ] || fail "unpacked, the program is not beside the emulator"
cmp -s "$work/emulator/$licences/LICENSE.txt" "$source/LICENSE" ||
  fail "$licences/LICENSE.txt is not the program's licence"
cmp -s "$work/emulator/$licences/psx-titles.tsv" "$source/resources/titles/psx-titles.tsv" ||
  fail "$licences/psx-titles.tsv is not the title table"
echo "PASS: $(basename "$1") unpacks vorlin beside the emulator, its notices in $licences/"
