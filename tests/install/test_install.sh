#!/bin/sh
# Installs the program into a fresh emulator directory as a user would, starts
# it from there and checks that its window appears listing the games in the
# directory's sstates folder; then closes it.
# usage: test_install.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for tool in xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

. "$(dirname "$0")/drive.sh"
own_work

# A display of its own, so that no other test's window covers this one; the
# test's display where there is no Xvfb.
if command -v Xvfb >/dev/null; then
  . "$(dirname "$0")/../../scripts/lib.sh"
  start_xvfb "$work" 640x480x24 || { server=${xvfb_pid:-}; fail "Xvfb did not start"; }
  server=$xvfb_pid
elif [ -z "${DISPLAY:-}" ]; then
  skip "needs a display"
fi

emulator="$work/emulator"
mkdir -p "$emulator/sstates"
"$cmake" --install "$build" --prefix "$emulator" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
[ -x "$emulator/vorlin" ] || fail "no program at the top of the emulator's directory"
for folder in bin lib share; do
  [ ! -e "$emulator/$folder" ] || fail "something was installed under $folder/"
done
# Beside the emulator's own files only the program, its web module and one
# folder of ours.
for entry in "$emulator"/*; do
  case $(basename "$entry") in
  sstates | vorlin | vorlin_webview.so | "Vorlin licences") ;;
  *) fail "the install put $(basename "$entry") into the emulator's directory" ;;
  esac
done
[ -f "$emulator/Vorlin licences/LICENSE.txt" ] || fail "no Vorlin licences/LICENSE.txt"

# The program's window, found by its process.
window_of() {
  for id in $(xwininfo -root -tree | awk '/"Vorlin! v1.6"/ { print $1 }'); do
    if xprop -id "$id" _NET_WM_PID | grep -q "= $1\$"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Dark pixels in a region (WxH+X+Y) of a screenshot.
dark_pixels() {
  convert "$1" -crop "$2" +repage -colorspace Gray -threshold 50% -negate \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Lines of text in the game list's interior: runs of rows with dark pixels.
listed_lines() {
  convert "$1" -crop 121x87+20+84 +repage -colorspace Gray -threshold 50% -scale '1x87!' \
    -depth 8 txt:- | sed 1d |
    awk -F'[(,)]' '{ d = $3 < 255 } d && !p { n++ } { p = d } END { print n + 0 }'
}

# Starts the installed program on a state directory ($states) holding the
# named files, waits until its window is shown with "Ready" in the status
# box, and writes how many lines the game list shows to $work/lines. Its home
# is one of the test's own.
states="$emulator/sstates"
home="$work/home"
mkdir -p "$home"
show() {
  rm -rf "$states"
  mkdir -p "$states"
  for name in "$@"; do : >"$states/$name"; done
  HOME="$home" "$emulator/vorlin" >"$work/vorlin.log" 2>&1 &
  program=$!
  i=0
  until id=$(window_of "$program") && xwininfo -id "$id" | grep -q IsViewable &&
    import -window "$id" "$work/shot.png" 2>/dev/null &&
    [ "$(dark_pixels "$work/shot.png" 100x15+170+325)" -gt 0 ]; do
    kill -0 "$program" 2>/dev/null || { cat "$work/vorlin.log"; fail "the program ended"; }
    i=$((i + 1)); [ $i -lt 150 ] || fail "no window within 15 s"
    sleep 0.1
  done
  # On a loaded machine the first frame may still be on its way to the
  # screen: count once the list reads the same in two shots in a row.
  listed_lines "$work/shot.png" >"$work/lines"
  j=0
  while :; do
    sleep 0.2
    import -window "$id" "$work/shot.png" 2>/dev/null || fail "no screenshot of the window"
    now=$(listed_lines "$work/shot.png")
    [ "$now" != "$(cat "$work/lines")" ] || break
    echo "$now" >"$work/lines"
    j=$((j + 1)); [ $j -lt 25 ] || fail "the game list never settled"
  done
  kill -TERM "$program"
  wait "$program" || true
  program=""
}

show
[ "$(cat "$work/lines")" -eq 0 ] || fail "an empty sstates folder lists $(cat "$work/lines") lines"

# IDs without descenders, so each shows as one run of dark rows.
show ABCD1234567.000 ABCD1234567.000.pic ABCD1234567.001 EFHK2345678.003.pic \
  LMNT3456789.002 LMNT3456789.002.pic ZXWV4567890.004.bmp
lines=$(cat "$work/lines")
[ "$lines" -eq 4 ] || fail "the game list shows $lines lines, not the 4 games"

# As the emulator's Linux build keeps them: the states in ~/.epsxe/sstates,
# none beside the program.
rm -rf "$emulator/sstates"
states="$home/.epsxe/sstates"
show ABCD1234567.000 EFHK2345678.003.pic
lines=$(cat "$work/lines")
[ "$lines" -eq 2 ] || fail "with the states in ~/.epsxe the list shows $lines lines, not 2"
echo "PASS: installed into $emulator, window shown with the 4 games listed, and the 2 in ~/.epsxe"
