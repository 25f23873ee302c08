#!/usr/bin/env bash
# Whole-program measurement on a virtual display with a window manager: processor time the web
# view's processes spend while the lintel sits idle: collapsed, its row showing the clock (the
# default), or open on a widget page with the clock and the system card ("grid", which needs a
# build with tests).
# Nothing should animate while nothing changes beyond the clock's second and the card's figures.
# Usage: bench/lintel_idle_cpu.sh <build dir> [seconds] [limit percent of one core] [collapsed|grid]
#        [the grid's slots, comma-separated widget ids or "none": clock,system]
set -euo pipefail
build=$(realpath "${1:?build dir}")
seconds=${2:-60}
limit=${3:-2}
view=${4:-collapsed}
widgets=${5:-clock,system}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$seconds" "$limit" "$view" "$widgets"
fi
tirvane=$build/src/tirvane

source "$(dirname "$0")/desktop.sh"
if [[ $view == grid ]]; then
  # The test host runs each line of its input as a script in the lintel page.
  mkfifo "$work/in"
  E2E_EVENTS=0 E2E_LINTEL=1 "$build/tests/tirvane_e2e_host" <"$work/in" >"$work/out" 2>&1 &
  app=$!
  exec 3>"$work/in"
else
  "$tirvane" >"$work/out" 2>&1 &
  app=$!
fi
pids+=("$app")

source "$(dirname "$0")/proc_ticks.sh"

if ! timeout 30 xdotool search --sync --onlyvisible --name '^Tirvane$' >/dev/null; then
  echo "the lintel window did not appear; see $work/out" >&2
  exit 1
fi
if [[ $view == grid ]]; then
  for _ in $(seq 100); do grep -q '^E2E-READY' "$work/out" && break; sleep 0.1; done
  slots=$(tr ',' '\n' <<<"$widgets" | awk 'NF { id = $1 == "none" ? "null" : "\"" $1 "\""; printf "%s{ widgetId: %s }", n++ ? ", " : "", id }')
  count=$(tr ',' '\n' <<<"$widgets" | grep -c .)
  echo "localStorage.setItem('tirvane-widget-store', JSON.stringify({ version: 10, state: { currentPage: 0, pages: [{ id: 'page-1', slotConfig: { slotCount: $count, slots: [$slots] } }] } })); setTimeout(() => location.reload(), 100); return 'stored';" >&3
  sleep 3
  echo "await window.__TIRVANE__.emit('toggle-lintel'); await new Promise(r => setTimeout(r, 500)); [...document.querySelectorAll('nav button')].find(b => b.getAttribute('aria-label') === 'Page 1')?.click(); return 'open';" >&3
  for _ in $(seq 100); do grep -q '^E2E-REPLY "open"' "$work/out" && break; sleep 0.1; done
fi
sleep 5  # past the page load and the first springs
web_ticks "$app" >"$work/before"
sleep "$seconds"
web_ticks "$app" >"$work/after"
hz=$(getconf CLK_TCK)
# Only processes that lived through the whole measurement count: one that came or went in
# between would add or take away its whole life's time.
ticks=$(awk 'NR == FNR { was[$1] = $2; next } $1 in was { t += $2 - was[$1] } END { print t + 0 }' \
  "$work/before" "$work/after")
percent=$(awk -v t="$ticks" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
[[ $view == grid ]] && view="grid: $widgets"
echo "web processes idle ($view) over ${seconds} s: ${percent}% of one core (limit ${limit}%)"
awk -v p="$percent" -v l="$limit" 'BEGIN { exit !(p < l) }'
