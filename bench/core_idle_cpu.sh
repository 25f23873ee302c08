#!/usr/bin/env bash
# Whole-program measurement on a virtual display with a window manager: the core process's CPU
# time (user + system, all its threads; the web view's processes are not counted) over a span of
# idle with the pointer moving elsewhere on the screen. Fails when it reaches 1% of one core.
# Usage: bench/core_idle_cpu.sh <build dir> [seconds]   (default 60)
set -euo pipefail
build=$(realpath "${1:?build dir}")
seconds=${2:-60}
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$seconds"; fi

work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
"$build/src/tirvane" >"$work/out" 2>&1 &
app=$!
trap 'kill "$app" "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
timeout 30 xdotool search --sync --onlyvisible --name '^Tirvane$' >/dev/null
sleep 5  # past start-up and the first page load

ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }  # utime + stime, in clock ticks
hz=$(getconf CLK_TCK)
xdotool mousemove 100 700  # below the lintel window, which ends at y 900 on taller screens
before=$(ticks) start=$(date +%s%N)
end=$((SECONDS + seconds))
# Real motion (XTest relative moves), about 30 a second, in a band the lintel never covers.
while ((SECONDS < end)); do
  for _ in $(seq 15); do xdotool mousemove_relative 40 0; sleep 0.033; done
  for _ in $(seq 15); do xdotool mousemove_relative -- -40 0; sleep 0.033; done
done
after=$(ticks) stop=$(date +%s%N)

awk -v t=$((after - before)) -v hz="$hz" -v ns=$((stop - start)) 'BEGIN {
  cpu = t / hz; wall = ns / 1e9; pct = 100 * cpu / wall
  printf "idle with the pointer moving elsewhere: %.2f s CPU over %.1f s = %.3f%% of one core\n", cpu, wall, pct
  exit pct < 1 ? 0 : 1
}'
