#!/usr/bin/env bash
# Start-up time to the first shown frame and resident memory (VmHWM, VmRSS)
# of the program with the download panel never opened, for several builds
# side by side in one run: the builds take turns, and the medians are shown.
#
#   bench/startup-memory.sh [-n runs] label=path/to/vorlin[+extra.so] ...
#
# Each build runs unchanged from a directory of its own, holding a copy of the
# program, whatever module lies beside it (vorlin_webview.*) and a small state
# directory. A probe preloaded into it (bench/startup_probe.cpp) reports when
# the first window is painted and ends the program. "+extra.so" preloads a
# library as well, e.g. +libQt6WebEngineWidgets.so.6 to see what linking a web
# engine would cost. The time includes starting the process (about 1 ms).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=15
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
[ $# -ge 1 ] || { sed -n '2,14p' "$0"; exit 2; }

# Whatever step fails, the display ends and the temporary directory goes.
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
c++ -std=c++17 -O2 -fPIC -shared -o "$work/probe.so" "$here/startup_probe.cpp" \
  $(pkg-config --cflags --libs Qt6Gui)

labels=()
for arg in "$@"; do
  label=${arg%%=*}
  spec=${arg#*=}
  program=${spec%%+*}
  extra=""
  [ "$spec" != "$program" ] && extra=${spec#*+}
  dir="$work/$label"
  mkdir -p "$dir/sstates"
  cp "$program" "$dir/vorlin"
  for module in "$(dirname "$program")"/vorlin_webview.*; do
    if [ -e "$module" ]; then cp "$module" "$dir/"; fi
  done
  for id in SLUS_004.34 SCES_003.44; do
    for k in 0 1 2; do : >"$dir/sstates/$id.00$k"; done
  done
  echo "$extra" >"$dir/extra"
  labels+=("$label")
done

. "$here/../scripts/lib.sh"
start_xvfb "$work" 1280x1024x24

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
for ((i = 0; i <= runs; i++)); do
  for label in "${labels[@]}"; do
    dir="$work/$label"
    preload="$work/probe.so"
    extra=$(cat "$dir/extra")
    [ -n "$extra" ] && preload="$preload:$extra"
    # The first round warms the file cache and is not counted.
    out="$dir/results"
    [ "$i" -eq 0 ] && out="$dir/warmup"
    LD_PRELOAD=$preload VORLIN_PROBE_OUT=$out \
      VORLIN_PROBE_T0=$(date +%s%N) timeout 30 "$dir/vorlin" >/dev/null 2>&1
  done
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
printf '%-28s %6s %14s %12s %12s\n' build runs "first frame ms" "VmHWM MB" "VmRSS MB"
for label in "${labels[@]}"; do
  r="$work/$label/results"
  n=$(wc -l <"$r")
  ms=$(cut -d' ' -f1 "$r" | median)
  hwm=$(cut -d' ' -f2 "$r" | median)
  rss=$(cut -d' ' -f3 "$r" | median)
  awk -v l="$label" -v n="$n" -v ms="$ms" -v hwm="$hwm" -v rss="$rss" \
    'BEGIN { printf "%-28s %6d %14.1f %12.1f %12.1f\n", l, n, ms, hwm / 1024, rss / 1024 }'
done
