#!/usr/bin/env bash
# Whole-program measurement on a virtual display with a window manager: the core process's CPU
# time (user + system, all its threads; the web view's processes are not counted) over a span of
# idle with the pointer moving elsewhere on the screen. Fails when it reaches 1% of one core.
# Usage: bench/core_idle_cpu.sh <build dir> [seconds]   (default 60)
set -euo pipefail
build=$(realpath "${1:?build dir}")
seconds=${2:-60}
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$seconds"; fi

source "$(dirname "$0")/desktop.sh"
"$build/src/tirvane" >"$work/out" 2>&1 &
app=$!
pids+=("$app")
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
