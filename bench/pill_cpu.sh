#!/usr/bin/env bash
# Whole-program measurement on a virtual display with a window manager: processor time of the web
# view's processes and of the core while the activity pill animates (hook posts of a Claude Code
# session keep it working) and then, once the session has ended and the pill is gone, while
# nothing is shown. No frames may run in the second span: it fails when the web processes reach
# the limit there, or when the pill's grid did not animate in the first.
# Usage: bench/pill_cpu.sh <build dir> [seconds per span] [idle limit, percent of one core]
#        (a release build; the endpoint's port 7422 must be free)
set -euo pipefail
build=$(realpath "${1:?build dir}")
seconds=${2:-30}
limit=${3:-2}
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$seconds" "$limit"; fi
repo=$(cd "$(dirname "$0")/.." && pwd)
endpoint=http://127.0.0.1:7422/claude-activity

if python3 -c "import socket; socket.create_connection(('127.0.0.1', 7422), 1)" 2>/dev/null; then
  echo "port 7422 is taken by another program; the pill would not hear the posts" >&2
  exit 1
fi

work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/events" && chmod 700 "$XDG_RUNTIME_DIR"

# The working steps of the recorded session, one hook input a file, and the end of its turn.
python3 - "$repo/tests/fixtures/claude_hook_session.jsonl" "$work/events" <<'PY'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
working = [r["input"] for r in rows if r["event"] and r["event"]["grid_state"] not in ("done", "idle")]
for i, body in enumerate(working):
    open(f"{sys.argv[2]}/{i:03}.json", "w").write(json.dumps(body))
stop = next(r["input"] for r in rows if r["event"] and r["event"]["is_done"])
open(f"{sys.argv[2]}/stop", "w").write(json.dumps(stop))
PY

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
"$build/src/tirvane" >"$work/out" 2>&1 &
app=$!
poster=""
cleanup() {
  if [[ -n $poster ]]; then kill "$poster" 2>/dev/null || true; fi
  kill -TERM "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

post() { curl -s --max-time 2 -o /dev/null -w '%{http_code}' -X POST "$endpoint" -H 'Content-Type: application/json' --data-binary "@$1"; }

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tirvane$' | head -1) || {
  echo "the lintel window did not appear; see $work/out" >&2
  exit 1
}
ready=""
for _ in $(seq 100); do [[ $(post "$work/events/000.json" 2>/dev/null) == 200 ]] && ready=1 && break; sleep 0.1; done
[[ -n $ready ]] || { echo "the activity endpoint did not answer" >&2; exit 1; }
post "$work/stop" >/dev/null
sleep 5  # past the page load, the first springs and the test post's Done

source "$repo/bench/proc_ticks.sh"
hz=$(getconf CLK_TCK)
# "<web percent> <core percent>" of one core between two tick files over a span; only processes
# that lived through the whole span count.
share() {
  awk -v app="$app" -v hz="$hz" -v s="$3" 'NR == FNR { was[$1] = $2; next }
    $1 in was { if ($1 == app) core += $2 - was[$1]; else web += $2 - was[$1] }
    END { printf "%.2f %.2f\n", 100 * web / hz / s, 100 * core / hz / s }' "$1" "$2"
}
# Pixels that differ between two shots of the lintel window 150 ms apart.
changing() {
  import -window "$window" "$work/a.png" && sleep 0.15 && import -window "$window" "$work/b.png" &&
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}

# Working: a step of the session every half second, round and round.
(
  while :; do
    for f in "$work"/events/[0-9]*.json; do post "$f" >/dev/null; sleep 0.5; done
  done
) &
poster=$!
sleep 2  # the pill is in and its first spring settled
proc_ticks "$app" >"$work/w0"
start=$SECONDS
sleep "$seconds"
proc_ticks "$app" >"$work/w1"
working_span=$((SECONDS - start))
animating=$(changing)
kill "$poster" && wait "$poster" 2>/dev/null || true
poster=""

# The turn ends: Done for 2 s, then the pill leaves and nothing is shown.
post "$work/stop" >/dev/null
sleep 5
proc_ticks "$app" >"$work/i0"
start=$SECONDS
sleep "$seconds"
proc_ticks "$app" >"$work/i1"
idle_span=$((SECONDS - start))

read -r web_working core_working < <(share "$work/w0" "$work/w1" "$working_span")
read -r web_idle core_idle < <(share "$work/i0" "$work/i1" "$idle_span")
printf '%-28s %14s %8s\n' span web_processes core
printf '%-28s %13s%% %7s%%\n' "pill working (${working_span} s)" "$web_working" "$core_working"
printf '%-28s %13s%% %7s%%\n' "nothing shown (${idle_span} s)" "$web_idle" "$core_idle"
echo "pixels changing in 150 ms while working: ${animating:-?}; idle limit for the web processes: ${limit}% of one core"
awk -v a="${animating:-0}" 'BEGIN { exit !(a + 0 > 0) }' || { echo "the pill's grid did not animate" >&2; exit 1; }
awk -v p="$web_idle" -v l="$limit" 'BEGIN { exit !(p < l) }'
