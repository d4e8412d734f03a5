# Sourced, not run: start_xvfb DIR SCREEN starts a virtual X display of its
# own on a free number that Xvfb picks itself (-displayfd), exports DISPLAY,
# and leaves the server's process ID in xvfb_pid for the caller to end.
# DIR is the caller's temporary directory.
start_xvfb() {
  local dir=$1 screen=$2 i=0
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  until [ -s "$dir/display" ]; do
    i=$((i + 1))
    if [ $i -ge 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start" >&2
      return 1
    fi
    sleep 0.1
  done
  DISPLAY=:$(cat "$dir/display")
  export DISPLAY
}
