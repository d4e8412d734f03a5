# shellcheck shell=sh
# Sourced, not run, by the scripts and by the tests' shell scripts: the
# packages they need and the displays they start. Plain sh, so that sh
# scripts can source it too.

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# need_packages WHO PACKAGE...: installs with apt-get those of the Debian
# packages that are not installed, saying so as WHO; quiet when all are.
# Returns non-zero when apt-get fails.
need_packages() {
  local who=$1 missing="" p
  shift
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing="$missing $p"
    fi
  done
  [ -n "$missing" ] || return 0
  echo "$who: installing$missing"
  # sudo would drop an exported DEBIAN_FRONTEND; env passes it through.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
  # shellcheck disable=SC2086 # one word per package
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

# has_display: whether a program here can show a window.
has_display() {
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]
}

# start_xvfb DIR SCREEN: starts a virtual X display of its own on a free
# number that Xvfb picks itself (-displayfd, so two runs at once never take
# the same one), waits until it takes clients, and exports DISPLAY. Leaves
# the server's process ID in xvfb_pid for stop_xvfb; DIR is the caller's
# temporary directory, which gets the server's log.
start_xvfb() {
  local dir=$1 screen=$2 display
  rm -f "$dir/xvfb.fifo"
  mkfifo "$dir/xvfb.fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/xvfb.fifo" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # The number comes once the server is ready; end of file if it dies first.
  display=$(timeout 30 head -n 1 "$dir/xvfb.fifo") || true
  if [ -z "$display" ]; then
    cat "$dir/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=:$display
  export DISPLAY
}

# stop_xvfb: ends the display start_xvfb started, by its process ID.
stop_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# need_runtime_dir DIR: Qt wants a runtime directory; where there is none,
# one is made in DIR, the caller's temporary directory.
need_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$1/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
  fi
}
