#!/bin/sh
# Runs Windows programs under Wine, headless and apart from the real home.
#
#   wine.sh session COMMAND...
#     Makes a Wine prefix and a home in a temporary directory, starts an Xvfb
#     display of its own, runs COMMAND with WINEPREFIX, HOME, DISPLAY and the
#     quiet Wine settings exported, then ends the Wine server and the display
#     it started and removes the directory. Exits with COMMAND's status.
#     Inside a session already, just runs COMMAND there.
#
#   wine.sh test SECONDS PROGRAM.exe [ARGS...]
#     Runs a Qt Test program inside a session (starting one when there is
#     none) with its output in a file, shown when it ends. Qt Test under Wine
#     writes to the debugger channel, not the console, hence the file. A run
#     that takes longer than SECONDS is ended and fails saying so.
#
#   wine.sh run SECONDS PROGRAM.exe [ARGS...]
#     The same for any program, whose console output is shown when it ends.
set -eu

wine=${VORLIN_WINE:-/usr/lib/wine/wine64}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib.sh"

say() { echo "wine: $*" >&2; }

session() {
  # Inside a session already: its prefix and display serve.
  if [ -n "${VORLIN_WINE_SESSION:-}" ]; then
    exec "$@"
  fi
  [ -x "$wine" ] || { say "FAIL: no Wine at $wine (install wine64)"; exit 1; }
  command -v Xvfb >/dev/null || { say "FAIL: no Xvfb (install xvfb)"; exit 1; }
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vorlin-wine.XXXXXX")
  cleanup() {
    # Only our own server: WINEPREFIX names it.
    WINEPREFIX="$dir/prefix" timeout 20 wineserver -k 2>/dev/null || true
    stop_xvfb
    rm -rf "$dir"
  }
  trap cleanup EXIT
  trap 'exit 1' INT TERM

  start_xvfb "$dir" 1280x1024x24 || { say "FAIL: Xvfb did not start"; exit 1; }

  mkdir -p "$dir/home"
  export HOME="$dir/home" XDG_DATA_HOME="$dir/home/.local/share"
  export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export VORLIN_WINE_SESSION="$dir"
  timeout 120 "$wine" wineboot --init >"$dir/wineboot.log" 2>&1 ||
    { cat "$dir/wineboot.log" >&2; say "FAIL: wineboot did not finish in 120 s"; exit 1; }
  timeout 60 wineserver -w 2>/dev/null || true
  status=0
  "$@" || status=$?
  exit $status
}

# Re-enters through a session when there is none yet.
need_session() {
  if [ -z "${VORLIN_WINE_SESSION:-}" ]; then
    exec "$here/wine.sh" session "$here/wine.sh" "$@"
  fi
}

run_program() {
  mode=$1 seconds=$2 program=$3
  shift 3
  [ -f "$program" ] || { say "FAIL: no program $program"; exit 1; }
  status=0
  # The program's console goes to a file, shown when it ends, never to the
  # caller's pipes: the Wine server and its services, started by whichever
  # program finds none running, inherit its standard error and keep it open
  # until the server ends, so ctest, reading the pipe to its end, would wait
  # for that long after the program (minutes, or until its timeout, while
  # other tests keep the server busy).
  console=$(mktemp "$VORLIN_WINE_SESSION/console.XXXXXX")
  if [ "$mode" = test ]; then
    out=$(mktemp "$VORLIN_WINE_SESSION/result.XXXXXX")
    set -- "$@" -o "$out,txt"
  fi
  timeout -k 10 "$seconds" "$wine" "$program" "$@" </dev/null >"$console" 2>&1 || status=$?
  cat "$console"
  if [ "$mode" = test ]; then cat "$out"; fi
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    say "FAIL: $(basename "$program") did not finish in $seconds s and was ended"
    exit 1
  fi
  [ $status -eq 0 ] || say "FAIL: $(basename "$program") exited with $status"
  exit $status
}

case "${1:-}" in
session)
  shift
  session "$@"
  ;;
test | run)
  [ $# -ge 3 ] || { say "usage: wine.sh $1 SECONDS PROGRAM.exe [ARGS...]"; exit 2; }
  need_session "$@"
  run_program "$@"
  ;;
*)
  sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
  exit 2
  ;;
esac
