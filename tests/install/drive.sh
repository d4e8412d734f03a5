# Sourced, not run: what the tests that drive a release with xdotool share.

# A temporary directory in $work that goes when the test ends, with the
# program ($program) and the X server ($server) the test started there,
# each ended by its process ID.
own_work() {
  work=$(mktemp -d)
  server=""
  program=""
  trap end_own_work EXIT
}
end_own_work() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}

# Waits up to $1 seconds for the shell condition $2.
wait_for() {
  n=$(($1 * 5))
  while [ $n -gt 0 ]; do
    if eval "$2"; then return 0; fi
    sleep 0.2
    n=$((n - 1))
  done
  return 1
}

window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# Answers every message box of the program (caption "Vorlin") with Return,
# typed as a user would into the box, which has the focus (there is no
# window manager to activate it).
answer_messages() {
  for box in $(xdotool search --onlyvisible --name '^Vorlin$' 2>/dev/null); do
    xdotool windowfocus "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
    sleep 0.5
  done
}

# Places in the window's client area, in pixels, that the tests click: the
# first and second rows of the game list, and the buttons "Run ALL available
# states in ePSXe", "Export all available slots to BMP's" and "Download Save
# States!", and the slot 1 and slot 2 boxes.
first_game_at="60 88"
second_game_at="60 106"
slot1_at="210 125"
slot2_at="346 125"
run_all_at="116 432"
export_at="324 392"
download_at="220 24"

# Clicks at a place ("X Y") of the window whose geometry `xdotool
# getwindowgeometry --shell` left in X and Y.
click_at() {
  set -- $1
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}
