#!/usr/bin/env bash
# Start-up and idle figures of the real program, inside a private desktop session:
#   scripts/with-desktop bench/shell_bench.sh [build-dir] [starts] [idle-seconds]
# Prints the median time from start to the tray icon being registered over several starts,
# then the program's CPU time and resident memory over an idle stretch with the refresh loop
# running and no tools installed, WebKit's own processes reported apart: once with the panel
# shown (a first start) and once with it hidden (a later start), each line saying which.
set -u
build=${1:-build/default}
starts=${2:-10}
idle=${3:-60}
app="$build/tallymere"

registered() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems 2>/dev/null | grep -q "StatusNotifierItem-$1-"
}

times=()
for _ in $(seq "$starts"); do
  rm -rf "$XDG_DATA_HOME"/* "$XDG_RUNTIME_DIR"/*.lock 2>/dev/null
  t0=$(date +%s%N)
  "$app" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 2000); do registered "$pid" && break; sleep 0.005; done
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000000 )))
  kill "$pid"; wait "$pid" 2>/dev/null
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start to tray icon: median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms over ${#sorted[@]} starts (${sorted[*]})"

# Idle figures in both states the program starts in: a first start (no settings yet) shows
# the panel; any later start keeps it hidden until the tray icon is clicked.
idle_run() {
  local state=$1
  rm -rf "$XDG_DATA_HOME"/* "$XDG_RUNTIME_DIR"/*.lock 2>/dev/null
  if [ "$state" = hidden ]; then
    mkdir -p "$XDG_DATA_HOME/com.kestrelwick.ombrisca"
    echo '{}' >"$XDG_DATA_HOME/com.kestrelwick.ombrisca/settings.json"
  fi
  "$app" >/dev/null 2>&1 &
  local pid=$!
  sleep 5
  local ticks c0 c1 web=0
  ticks=$(getconf CLK_TCK)
  c0=$(cpu "$pid")
  sleep "$idle"
  c1=$(cpu "$pid")
  echo "panel $state, idle over ${idle} s: native process CPU $(( (c1 - c0) * 1000 / ticks )) ms" \
    "($(awk -v c=$(( c1 - c0 )) -v t="$ticks" -v s="$idle" 'BEGIN {printf "%.2f", 100 * c / t / s}') % of one core)," \
    "resident $(( $(rss "$pid") / 1024 )) MB"
  for child in $(pgrep -P "$pid"); do web=$(( web + $(rss "$child") )); done
  echo "panel $state: WebKit's own processes resident $(( web / 1024 )) MB"
  kill "$pid"; wait "$pid" 2>/dev/null
}
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
idle_run shown
idle_run hidden
