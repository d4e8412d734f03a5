#!/bin/sh
# The Linux package, tested without installing it: what it holds and
# declares, Debian's own checks of a package (lintian), its desktop entry and
# AppStream file through their validators,
# and the program run from the package unpacked into a root of the test's
# own, with a home of its own holding .epsxe/sstates and a stand-in emulator,
# which a launch of all slots starts.
# With "path" the stand-in is on PATH instead of in ~/.epsxe.
# usage: test_deb.sh CPACK BUILD_DIR OUT_DIR [path]
set -eu
cpack=$1
build=$2
out=$3
case=${4:-home}
source=$(cd "$(dirname "$0")/../.." && pwd)

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$out/deb-$case-failed.png" 2>/dev/null &&
    echo "screen at the failure: $out/deb-$case-failed.png"
  exit 1
}
for tool in dpkg-deb dpkg-parsechangelog lintian desktop-file-validate appstreamcli Xvfb xdotool import; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
mkdir -p "$out"
. "$(dirname "$0")/drive.sh"
own_work
. "$source/scripts/lib.sh"

(cd "$build" && "$cpack" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
deb="$work/out/vorlin_1.6_amd64.deb"
[ -f "$deb" ] || fail "cpack -G DEB made no vorlin_1.6_amd64.deb but: $(ls "$work/out")"

# The files, as absolute paths, folders left out.
dpkg-deb -c "$deb" | sed -n 's|^[^ ]* [^ ]* *[0-9]* [0-9-]* [0-9:]* \.\(/.*[^/]\)$|\1|p' \
  >"$work/files"
expected="/usr/bin/vorlin
/usr/share/applications/vorlin.desktop
/usr/share/metainfo/org.vorlin.vorlin.metainfo.xml
/usr/share/icons/hicolor/32x32/apps/vorlin.png
/usr/share/icons/hicolor/64x64/apps/vorlin.png
/usr/share/icons/hicolor/128x128/apps/vorlin.png
/usr/share/vorlin/psx-titles.tsv
/usr/share/vorlin/psx-titles.LICENSE.txt
/usr/share/vorlin/psx-titles.NOTICE.txt
/usr/share/doc/vorlin/copyright
/usr/share/doc/vorlin/changelog.gz
/usr/share/man/man1/vorlin.1.gz"
if [ -f "$build/src/vorlin_webview.so" ]; then
  expected="$expected
/usr/lib/vorlin/vorlin_webview.so"
fi
echo "$expected" | LC_ALL=C sort >"$work/expected"
LC_ALL=C sort "$work/files" >"$work/held"
cmp -s "$work/expected" "$work/held" ||
  fail "the package's files differ from those expected: $(diff "$work/expected" "$work/held" | grep '^[<>]' | tr '\n' ' ')"

[ "$(dpkg-deb -f "$deb" Package)" = vorlin ] || fail "the package is not named vorlin"
[ "$(dpkg-deb -f "$deb" Version)" = 1.6 ] || fail "the package's version is not 1.6"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "the package is not for amd64"
# The names in a field of relations, one to a line, without versions.
names() { dpkg-deb -f "$deb" "$1" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | grep .; }
names Depends >"$work/depends" || fail "the package declares no dependencies"
names Recommends >"$work/recommends" || fail "the package recommends nothing"
for p in libqt6widgets6 libarchive13; do
  grep -qx "$p" "$work/depends" || fail "the package does not depend on $p"
done
grep -qx libqt6webenginewidgets6 "$work/recommends" ||
  fail "the package does not recommend the web engine, libqt6webenginewidgets6"
! grep -q webengine "$work/depends" || fail "the package depends on the web engine: $(cat "$work/depends")"

# Errors fail; warnings are printed. No configuration of the user's, a home
# of the test's own, and quiet about root, who runs the tests.
HOME="$work" lintian --no-cfg --allow-root --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
[ ! -s "$work/lintian.log" ] || cat "$work/lintian.log"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/vorlin.desktop"
metainfo="$root/usr/share/metainfo/org.vorlin.vorlin.metainfo.xml"
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || true
[ ! -s "$work/desktop.log" ] || fail "desktop-file-validate: $(cat "$work/desktop.log")"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
# What the entry and the metainfo name is in the package.
exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/bin/$exec" ] || fail "the desktop entry starts $exec, which is not in /usr/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/32x32/apps/$icon.png" ] ||
  fail "the desktop entry's icon $icon is not in the hicolor theme"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ "$launchable" = vorlin.desktop ] || fail "the metainfo launches \"$launchable\", not vorlin.desktop"
cmp -s "$root/usr/share/vorlin/psx-titles.tsv" "$source/resources/titles/psx-titles.tsv" ||
  fail "/usr/share/vorlin/psx-titles.tsv is not the title table"
grep -q "Copyright (C) 2012-2020 Yann Collet" "$root/usr/share/doc/vorlin/copyright" ||
  fail "the package's copyright lacks the notice of xxHash, which the program contains"
changelog_version=$(gzip -dc "$root/usr/share/doc/vorlin/changelog.gz" | dpkg-parsechangelog -l- -SVersion)
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the package's changelog is of version $changelog_version, the package of $(dpkg-deb -f "$deb" Version)"
echo "PASS: $(basename "$deb") holds $(wc -l <"$work/files") files, depends on" \
  "$(tr '\n' ' ' <"$work/depends")and passes lintian and both validators"

program_file="$root/usr/bin/vorlin"
if [ "$case" = path ]; then
  # Until the program looks for the emulator on PATH there is nothing to try.
  strings "$program_file" | grep -qx PATH ||
    nm -D --undefined-only "$program_file" 2>/dev/null | grep -q findExecutable ||
    skip "the program does not look for the emulator on PATH yet"
fi

# The home: the states as the emulator's Linux build keeps them, the
# emulator in ~/.epsxe or, with "path", in a folder of its own on PATH.
home="$work/home"
states="$home/.epsxe/sstates"
mkdir -p "$states"
thumbnail() { head -c 36864 /dev/zero | tr '\0' "$1" >"$2"; }
# The one game has slots 1 and 3.
for ext in 000 002; do
  printf 'state %s' "$ext" >"$states/SCES_000.01.$ext"
  thumbnail '\200' "$states/SCES_000.01.$ext.pic"
done
if [ "$case" = path ]; then
  emulator_dir="$work/path-bin"
  emulator="$emulator_dir/epsxe"
else
  emulator_dir="$home/.epsxe"
  emulator="$emulator_dir/epsxe_x64"
fi
mkdir -p "$emulator_dir"
emulator_dir=$(cd "$emulator_dir" && pwd -P)
log="$work/started.log"
cat >"$emulator" <<SCRIPT
#!/bin/sh
{ pwd -P; printf '%s\n' "\$0" "\$@"; } >"$log.tmp"
mv "$log.tmp" "$log"
SCRIPT
chmod +x "$emulator"

start_xvfb "$work" 640x480x24 || { server=${xvfb_pid:-}; fail "Xvfb did not start"; }
server=$xvfb_pid
PATH="$work/path-bin:$PATH" HOME="$home" XDG_DATA_HOME="$home/.local/share" \
  XDG_CONFIG_HOME="$home/.config" "$program_file" >"$work/vorlin.log" 2>&1 &
program=$!
wait_for 30 '[ -n "$(xdotool search --onlyvisible --pid "$program" --name "^Vorlin! v1.6$" 2>/dev/null)" ]' ||
  { cat "$work/vorlin.log"; fail "no window \"Vorlin! v1.6\" within 30 s"; }
wid=$(xdotool search --onlyvisible --pid "$program" --name '^Vorlin! v1.6$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
sleep 1
click_at "$first_game_at"
sleep 1
click_at "$run_all_at"
wait_for 30 'answer_messages; [ -f "$log" ]' ||
  { cat "$work/vorlin.log"; fail "the stand-in emulator was not started within 30 s"; }
import -window root "$out/deb-$case-launched.png"
printf '%s\n' "$emulator_dir" "$emulator_dir/$(basename "$emulator")" -nogui >"$work/expected.log"
cmp -s "$work/expected.log" "$log" ||
  fail "the emulator was started as $(tr '\n' ' ' <"$log"), not $(tr '\n' ' ' <"$work/expected.log")"
for ext in 000 002; do
  cmp -s "$states/SCES_000.01.$ext" "$states/SLUS_999.99.$ext" ||
    fail "SLUS_999.99.$ext is no copy of SCES_000.01.$ext"
done
kill -0 "$program" 2>/dev/null || fail "the program ended by itself"
echo "PASS: unpacked from the package, the program found ~/.epsxe/sstates and started" \
  "$emulator -nogui in $emulator_dir"
