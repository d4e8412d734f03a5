#!/bin/sh
# The Windows release as a player gets it: the zip unpacked into an emulator
# directory beside a stand-in epsxe.exe, the program started under Wine and
# driven with the mouse and keys. Runs inside a wine.sh session.
# usage: test_zip.sh ZIP STANDIN.exe OUT_DIR
set -eu
zip=$(realpath "$1")
standin=$(realpath "$2")
out=$(realpath "$3")
wine=${VORLIN_WINE:-/usr/lib/wine/wine64}

fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$out/zip-failed.png" 2>/dev/null &&
    echo "screen at the failure: $out/zip-failed.png"
  exit 1
}
pass() { echo "PASS: $*"; }
[ -n "${VORLIN_WINE_SESSION:-}" ] || fail "run me through wine.sh session"
[ -f "$zip" ] || fail "no zip at $zip"
[ -f "$standin" ] || fail "no stand-in emulator at $standin"
mkdir -p "$out"
work=$(mktemp -d "$VORLIN_WINE_SESSION/zip.XXXXXX")
program_pid=""
cleanup() { [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null; true; }
trap cleanup EXIT

. "$(dirname "$0")/../install/drive.sh"

# What a player unpacks: vorlin.exe alone at the top, and every licence and
# notice, and the game title table under its own, in one folder of their own.
unzip -Z1 "$zip" >"$work/entries"
licences="Vorlin licences"
top=$(sed 's|/.*||' "$work/entries" | LC_ALL=C sort -u | tr '\n' '|')
[ "$top" = "Vorlin licences|vorlin.exe|" ] ||
  fail "the zip's top holds $top, not vorlin.exe and \"$licences\" alone"
sed -n "s|^$licences/||p" "$work/entries" | grep . | sort >"$work/notices"
for f in LICENSE.txt Qt-NOTICE.txt LGPL-3.0.txt GPL-3.0.txt MinGW-runtime-LICENSE.txt \
  Archive-libraries-LICENSE.txt xxHash-LICENSE.txt psx-titles.tsv psx-titles.LICENSE.txt \
  psx-titles.NOTICE.txt; do
  grep -qx "$f" "$work/notices" || fail "the zip lacks $licences/$f"
done
! grep -q / "$work/notices" || fail "\"$licences\" holds folders: $(tr '\n' ' ' <"$work/notices")"
! grep -qi '\.dll$' "$work/entries" || fail "the zip ships DLLs: vorlin.exe should be self-contained"
unzip -p "$zip" "$licences/psx-titles.NOTICE.txt" | grep -q 'CC BY-SA 4.0' ||
  fail "the title table's notice does not give its licence"
pass "zip holds vorlin.exe and $licences/: $(tr '\n' ' ' <"$work/notices")"

emu="$work/ePSXe"
mkdir -p "$emu/sstates"
unzip -q "$zip" -d "$emu"
cp "$standin" "$emu/epsxe.exe"
thumbnail() { head -c 36864 /dev/zero | tr '\0' "$1" >"$2"; }
# The first game in the list has slots 1 and 3, the last slot 2.
for ext in 000 002; do
  printf 'state %s' "$ext" >"$emu/sstates/SCES_000.01.$ext"
  thumbnail '\200' "$emu/sstates/SCES_000.01.$ext.pic"
done
printf 'state' >"$emu/sstates/SLUS_012.34.001"
# The game between them, its slot 2 as this machine saved it, beside the
# earlier versions that the Linux build kept on another machine ("penguin")
# in the folder the two share: two of that slot, the newer named and with a
# picture.
printf "the laptop's own" >"$emu/sstates/SCUS_941.63.001"
thumbnail '\100' "$emu/sstates/SCUS_941.63.001.pic"
cp -R "$(dirname "$0")/../data/versions-from-linux" "$emu/sstates-versions"
export VORLIN_STANDIN_LOG="Z:$work/started.log"
# Wine hands a web address to xdg-open: this one notes it instead.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/browser.log" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

cd "$emu"
PATH="$work/bin:$PATH" "$wine" vorlin.exe >"$work/vorlin.log" 2>&1 &
program_pid=$!
wait_for 60 '[ -n "$(window_named "^Vorlin! v1.6$")" ]' ||
  fail "no window \"Vorlin! v1.6\" within 60 s"
wid=$(window_named '^Vorlin! v1.6$')
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -eq 441 ] && [ "$HEIGHT" -eq 465 ] ||
  fail "the window's client area is ${WIDTH}x$HEIGHT, not 441x465"
pass "window shown at $X,$Y, ${WIDTH}x$HEIGHT"
sleep 1
import -window root "$out/zip-started.png"

# The first game's title, from the table in the zip's own folder: hovering
# its row shows a tooltip, a window of the program's own beside the main one.
# (Its text is checked on Linux; here the table has to be found at all.)
windows() { xdotool search --onlyvisible --classname 'vorlin' 2>/dev/null | sort; }
windows >"$work/windows-before"
set -- $first_game_at
xdotool mousemove $((X + $1)) $((Y + $2))
wait_for 15 '[ -n "$(windows | comm -13 "$work/windows-before" -)" ]' ||
  fail "hovering the first game (SCES_000.01, Ridge Racer) shows no tooltip within 15 s"
tip=$(windows | comm -13 "$work/windows-before" - | head -n 1)
import -window root "$out/zip-title.png"
eval "$(xdotool getwindowgeometry --shell "$tip" | sed 's/^/TIP_/')"
[ "$TIP_WIDTH" -gt 60 ] || fail "the first game's tooltip is only $TIP_WIDTH pixels wide"
pass "hovering SCES_000.01 shows its title, a tooltip ${TIP_WIDTH}x$TIP_HEIGHT (zip-title.png)"

click_at "$first_game_at"
sleep 2
click_at "$run_all_at"
wait_for 30 'answer_messages; [ -f "$work/started.log" ]' ||
  fail "the stand-in emulator was not started within 30 s"
answer_messages
cat "$work/started.log"
win_emu=$(printf 'Z:%s' "$emu" | tr / '\\')
grep -qxiF "cwd=$win_emu" "$work/started.log" || fail "the emulator did not start in $win_emu"
grep -qx 'show=2' "$work/started.log" || fail "the emulator was not started minimized (show=2)"
[ "$(grep -c '^arg=' "$work/started.log")" -eq 1 ] && grep -qx 'arg=-nogui' "$work/started.log" ||
  fail "the emulator's arguments are not just -nogui"
for ext in 000 002; do
  cmp -s "$emu/sstates/SCES_000.01.$ext" "$emu/sstates/SLUS_999.99.$ext" ||
    fail "SLUS_999.99.$ext is no copy of SCES_000.01.$ext"
  cmp -s "$emu/sstates/SCES_000.01.$ext.pic" "$emu/sstates/SLUS_999.99.$ext.pic" ||
    fail "SLUS_999.99.$ext.pic is no copy of SCES_000.01.$ext.pic"
done
pass "run all slots started epsxe.exe -nogui minimized in the emulator directory, with slots 1 and 3 copied"

click_at "$export_at"
wait_for 30 'answer_messages; [ -f "$emu/sstates/SCES_000.01.002.bmp" ]' ||
  fail "export wrote no SCES_000.01.002.bmp within 30 s"
answer_messages
for ext in 000 002; do
  bmp="$emu/sstates/SCES_000.01.$ext.bmp"
  [ "$(head -c 2 "$bmp")" = BM ] || fail "$bmp is no BMP file"
done
[ ! -e "$emu/sstates/SCES_000.01.001.bmp" ] || fail "export wrote a picture of the empty slot 2"
pass "export wrote SCES_000.01.000.bmp and SCES_000.01.002.bmp"
import -window root "$out/zip-exported.png"

# save_through TITLE TYPED FILE SHOT: the system's dialog TITLE, just asked
# for from a menu; the whole Windows path of TYPED typed into it and Return;
# then the program's question about creating FILE, titled TITLE too, answered
# Yes until FILE is there. Screenshots SHOT-dialog.png and SHOT-prompt.png.
save_through() {
  save_title=$1 save_file=$3
  wait_for 30 '[ -n "$(window_named "^$save_title$")" ]' ||
    fail "no window \"$save_title\" within 30 s of the menu's item"
  dialog=$(window_named "^$save_title$")
  sleep 1
  import -window root "$out/$4-dialog.png"
  xdotool windowfocus "$dialog" 2>/dev/null || true
  xdotool type --delay 20 "$(printf 'Z:%s' "$2" | tr / '\\')"
  xdotool key Return
  wait_for 30 '[ -n "$(window_named "^$save_title$")" ] &&
    [ "$(window_named "^$save_title$")" != "$dialog" ]' ||
    fail "no question about creating $(basename "$save_file") within 30 s of the dialog's Save"
  sleep 1
  import -window root "$out/$4-prompt.png"
  wait_for 30 answer_save ||
    fail "$save_title wrote no $save_file; $(dirname "$save_file") holds $(ls "$(dirname "$save_file")" | tr '\n' '|')"
}
# Return into every window titled so but the dialog, until the file is there:
# on a busy machine the dialog may still be mapped when the question shows,
# and the question may not take the first key.
answer_save() {
  for w in $(xdotool search --onlyvisible --name "^$save_title$" 2>/dev/null); do
    [ "$w" != "$dialog" ] || continue
    xdotool windowfocus "$w" 2>/dev/null && xdotool key Return 2>/dev/null || true
  done
  sleep 0.5
  [ -f "$save_file" ]
}

# Save Image As from slot 1's menu: the system's dialog, a name typed into
# it, then the program's own question about creating that file.
click_at "$slot1_at"
sleep 1
import -window root "$out/zip-slot-menu.png"
set -- $slot1_at
xdotool mousemove $((X + $1 + 30)) $((Y + $2 + 10)) click 1
save_through 'Save Image As...' "$work/zipshot" "$work/zipshot.bmp" zip-save
[ "$(head -c 2 "$work/zipshot.bmp")" = BM ] || fail "$work/zipshot.bmp is no BMP file"
pass "Save Image As through the system's dialog asked to create zipshot.bmp and wrote it"

# Save States As Pack from the first game's menu (the right button): the
# system's dialog, opened on the pack's proposed name, a whole path typed over
# it, then the question about creating that file and the pack there. The
# name is one no file nearby begins with, so that the dialog's completion
# has nothing to offer.
set -- $first_game_at
xdotool mousemove $((X + $1)) $((Y + $2)) click 3
sleep 1
import -window root "$out/zip-game-menu.png"
xdotool mousemove $((X + $1 + 30)) $((Y + $2 + 10)) click 1
save_through 'Save States As Pack...' "$work/pack.zip" "$work/pack.zip" zip-pack
unzip -Z1 "$work/pack.zip" >"$work/pack-entries" || fail "$work/pack.zip is no zip"
LC_ALL=C sort "$work/pack-entries" >"$work/pack-list"
# The game's states and their pictures in sstates, each as it is there (not
# the BMPs the export wrote above beside them), and the pack's README.txt.
(cd "$emu/sstates" && ls | grep -E '^SCES_000\.01\.00[0-4](\.pic)?$' && echo README.txt) |
  LC_ALL=C sort >"$work/pack-expected"
cmp -s "$work/pack-list" "$work/pack-expected" ||
  fail "the pack holds $(tr '\n' ' ' <"$work/pack-list"), not $(tr '\n' ' ' <"$work/pack-expected")"
for name in $(grep -vx README.txt "$work/pack-expected"); do
  unzip -p "$work/pack.zip" "$name" | cmp -s - "$emu/sstates/$name" ||
    fail "the pack's $name differs from the one in sstates"
done
pass "Save States As Pack through the system's dialog wrote the typed pack.zip with the game's files"

# Slot 2 of the second game, SCUS_941.63, back to the version the other
# machine saved last: the first entry of the slot's Earlier versions,
# "before the last boss · penguin · <when> · <size>". The slot's menu opens
# at the pointer; hovering its third item opens the versions beside it, a
# window of their own, whose first entry is clicked.
click_at "$second_game_at"
sleep 2
click_at "$slot2_at"
sleep 1
import -window root "$out/zip-slot2-menu.png"
windows >"$work/windows-slot-menu"
set -- $slot2_at
earlier_y=$((Y + $2 + 54))
xdotool mousemove $((X + $1 + 30)) $earlier_y
wait_for 15 '[ -n "$(windows | comm -13 "$work/windows-slot-menu" -)" ]' ||
  fail "hovering Earlier versions in slot 2's menu shows no versions within 15 s"
sleep 1
# The widest of the new windows: a tooltip may have come up beside it.
EV_WIDTH=0
for w in $(windows | comm -13 "$work/windows-slot-menu" -); do
  eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/W_/')"
  [ "$W_WIDTH" -le "$EV_WIDTH" ] ||
    { EV_X=$W_X EV_Y=$W_Y EV_WIDTH=$W_WIDTH; }
done
# Across into the list at the item's height, then onto its first entry.
xdotool mousemove $((EV_X + 30)) $earlier_y
sleep 0.3
xdotool mousemove $((EV_X + 30)) $((EV_Y + 10))
sleep 0.5
import -window root "$out/zip-versions.png"
xdotool click 1
# holds FILE TEXT: FILE holds exactly the bytes of TEXT.
holds() { printf '%s' "$2" | cmp -s - "$1"; }
wait_for 30 'answer_messages; holds "$emu/sstates/SCUS_941.63.001" "saved on Linux, second"' ||
  fail "slot 2 of SCUS_941.63 holds \"$(cat "$emu/sstates/SCUS_941.63.001")\", not the other machine's newer version"
holds "$emu/sstates/SCUS_941.63.001.pic" "picture two" ||
  fail "SCUS_941.63.001.pic is not the other machine's newer picture"
# What the slot held is not lost: it is one of its versions now.
grep -rlx "the laptop's own" "$emu/sstates-versions/objects" >/dev/null ||
  fail "the state slot 2 held before was not kept in sstates-versions"
sleep 1
import -window root "$out/zip-restored.png"
pass "Earlier versions of slot 2 brought back the version saved on Linux (zip-versions.png)"

# The download panel: with no web view in the Windows build its page is a
# link, found on the screen by its blue, that opens the default browser.
click_at "$download_at"
sleep 2
import -window root "$out/zip-download.png"
set -- $(convert "$out/zip-download.png" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage \
  -fx '(b > 0.6 && r < 0.45 && g < 0.45) ? 1 : 0' -trim -format '%w %h %X %Y' info:)
[ $# -eq 4 ] && [ "$1" -gt 20 ] || fail "no link on the download panel"
xdotool mousemove $((X + ${3#+} + $1 / 2)) $((Y + ${4#+} + $2 / 2)) click 1
wait_for 30 '[ -s "$work/browser.log" ]' || fail "the link opened no browser within 30 s"
grep -q '^https\{0,1\}://' "$work/browser.log" ||
  fail "the browser was given $(cat "$work/browser.log"), no web address"
pass "the download panel's link opened the browser on $(cat "$work/browser.log")"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended by itself"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

# vorlin.exe --play as a front-end runs it: the emulator with exactly the
# arguments given, minimised, in its folder; the state it saves kept as a
# version; the emulator's exit code; no window of the program's own.
rm -f "$work/started.log"
windows >"$work/windows-before-play"
VORLIN_STANDIN_SAVE="Z:$(printf '%s' "$emu/sstates/SCES_000.01.001" | tr / '\\')" \
  VORLIN_STANDIN_EXIT=7 "$wine" vorlin.exe --play -nogui -loadbin \
  'D:\Games\Final Fantasy VII (USA) (Disc 1).cue' 'say "hi"' '' >"$work/play.log" 2>&1 &&
  play_code=0 || play_code=$?
[ "$play_code" -eq 7 ] || fail "vorlin.exe --play ended with $play_code, not the emulator's 7: $(cat "$work/play.log")"
[ -f "$work/started.log" ] || fail "vorlin.exe --play did not start the emulator"
cat "$work/started.log"
grep -qxiF "cwd=$win_emu" "$work/started.log" || fail "--play did not start the emulator in $win_emu"
grep -qx 'show=2' "$work/started.log" || fail "--play did not start the emulator minimized (show=2)"
printf '%s\n' 'arg=-nogui' 'arg=-loadbin' 'arg=D:\Games\Final Fantasy VII (USA) (Disc 1).cue' \
  'arg=say "hi"' 'arg=' >"$work/play-args"
grep '^arg=' "$work/started.log" | cmp -s - "$work/play-args" ||
  fail "--play passed $(grep '^arg=' "$work/started.log" | tr '\n' ' '), not the arguments it was given"
grep -rlx played "$emu/sstates-versions/objects" >/dev/null 2>&1 ||
  fail "the state the emulator saved during --play was not kept in sstates-versions"
[ -z "$(windows | comm -13 "$work/windows-before-play" -)" ] || fail "--play left a window open"
pass "vorlin.exe --play started epsxe.exe minimized with the arguments as given, kept its save, ended with its 7"

# No state directory: the message, then the program ends without its window.
bare="$work/bare"
mkdir -p "$bare"
unzip -q "$zip" -d "$bare"
cd "$bare"
"$wine" vorlin.exe >"$work/bare.log" 2>&1 &
program_pid=$!
wait_for 60 '[ -n "$(window_named "^Vorlin$")" ]' ||
  fail "no message box within 60 s when there is no sstates"
import -window root "$out/zip-no-sstates.png"
[ -z "$(window_named '^Vorlin! v1.6$')" ] || fail "the window was shown although there is no sstates"
answer_messages
wait_for 30 '! kill -0 "$program_pid" 2>/dev/null' ||
  fail "the program did not end within 30 s of the message"
program_pid=""
pass "no sstates: the message, and the program ended"
