#!/usr/bin/env bash
# Whole-program measurement on a virtual display: processor time the web view's processes spend
# while the collapsed lintel sits idle (no animation should run while nothing changes).
# Usage: bench/lintel_idle_cpu.sh <build dir> [seconds] [limit percent of one core]
set -euo pipefail
build=$(realpath "${1:?build dir}")
seconds=${2:-60}
limit=${3:-2}
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$seconds" "$limit"; fi
tirvane=$build/src/tirvane

work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$tirvane" >"$work/out" 2>&1 &
app=$!
trap 'kill -TERM "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$work"' EXIT

tree() {  # a process and all its descendants
  local pid=$1
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}
# User and system time of the web processes, in clock ticks.
web_ticks() {
  local total=0
  for p in $(tree "$app"); do
    [[ $p == "$app" ]] && continue
    # Fields after the parenthesised name; utime and stime are the 12th and 13th of them.
    local fields
    fields=$(sed 's/^.*) //' "/proc/$p/stat" 2>/dev/null) || continue
    total=$((total + $(awk '{ print $12 + $13 }' <<<"$fields")))
  done
  echo "$total"
}

if ! timeout 30 xdotool search --sync --onlyvisible --name '^Tirvane$' >/dev/null; then
  echo "the lintel window did not appear; see $work/out" >&2
  exit 1
fi
sleep 5  # past the page load and the first springs
before=$(web_ticks)
sleep "$seconds"
after=$(web_ticks)
hz=$(getconf CLK_TCK)
percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
echo "web processes idle over ${seconds} s: ${percent}% of one core (limit ${limit}%)"
awk -v p="$percent" -v l="$limit" 'BEGIN { exit !(p < l) }'
