#!/usr/bin/env bash
# Times `make run` in a checkout, from the command to the program's tray icon, inside a private
# desktop session; then stops the program. Prints one line: "make run to tray icon: N.N s".
#   bench/make_run_bench.sh CHECKOUT [MAKE ARGS...]
# Pin it as the figure needs (`taskset -c 0,1 ...`); CCACHE_DISABLE=1 times an uncached build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
checkout=$(cd "$1" && pwd)
shift
exec "$here/scripts/with-desktop" bash -c '
  set -u
  checkout=$1; shift
  items() {
    gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
      RegisteredStatusNotifierItems 2>/dev/null
  }
  log=$(mktemp)
  start=$(date +%s.%N)
  setsid make -C "$checkout" run "$@" >"$log" 2>&1 & runner=$!
  shown=""
  while kill -0 $runner 2>/dev/null; do
    if items | grep -q StatusNotifierItem; then shown=$(date +%s.%N); break; fi
    sleep 0.2
  done
  kill -- -$runner 2>/dev/null || true
  wait $runner 2>/dev/null || true
  if [ -z "$shown" ]; then
    echo "make run ended before a tray icon showed; its output:" >&2
    tail -n 30 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  awk -v a="$start" -v b="$shown" "BEGIN { printf \"make run to tray icon: %.1f s\\n\", b - a }"
' bash "$checkout" "$@"
