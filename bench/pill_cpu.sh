#!/usr/bin/env bash
# Whole-program measurement on a virtual display with a window manager and a compositor:
# processor time of the web view's processes and of the core in three spans of the collapsed
# lintel: before any hook call, while hook posts of a recorded Claude Code session keep the
# activity pill working (its grid animating), and after the session's turn has ended and the pill
# has gone. No frames may run once nothing is shown: it fails when the lintel's pixels still
# change in the last span or its web processes spend clearly more than in the first, when the
# grid did not animate in the second, and when the pill outstayed the end of the turn.
# Usage: bench/pill_cpu.sh <build dir> [seconds per span] [seconds between hook posts]
#        (a release build with tests: the program runs in its test host, whose endpoint serves
#        on a port the system chooses)
set -euo pipefail
build=$(realpath "${1:?build dir}")
seconds=${2:-30}
every=${3:-0.5}
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$seconds" "$every"; fi
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/bench/proc_ticks.sh"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
endpoint=http://127.0.0.1:$port/claude-activity

source "$repo/bench/desktop.sh"
mkdir -p "$work/events"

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

at_exit() { touch "$work/halt"; }
# The lintel's window is drawn whole only with a compositing manager.
xcompmgr >/dev/null 2>&1 &
pids+=($!)
E2E_LINTEL=1 E2E_EVENTS=0 E2E_ACTIVITY_PORT=$port "$build/tests/tirvane_e2e_host" </dev/null \
  >"$work/out" 2>&1 &
app=$!
pids+=($app)

# curl sends an empty body for a file it cannot read, and the endpoint takes that as a step of
# an unnamed tool: a missing file must fail here instead.
post() {
  [[ -r $1 ]] || { echo "no hook input at $1" >&2; return 1; }
  curl -s --max-time 5 -o /dev/null -w '%{http_code}' -X POST "$endpoint" -H 'Content-Type: application/json' --data-binary "@$1"
}

window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^Tirvane$' 2>/dev/null | head -n 1) && [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || { echo "the lintel window did not appear; see $work/out" >&2; exit 1; }
# Another program may have taken the port since it was chosen.
for _ in $(seq 100); do grep -q "activity server listening on 127.0.0.1:$port" "$work/out" && break; sleep 0.1; done
grep -q "activity server listening on 127.0.0.1:$port" "$work/out" || {
  echo "the activity endpoint could not bind port $port; see $work/out" >&2
  exit 1
}
xdotool mousemove 100 700  # off the lintel, which would open under the pointer
sleep 5                    # past start-up and the first page load

# Pixels that differ between two shots of the lintel window 150 ms apart: the most of three
# tries ("max") or the fewest ("min", which a clock's tick in one of them cannot spoil).
changing() {
  local counts=()
  for _ in 1 2 3; do
    import -window "$window" "$work/a.png" && sleep 0.15 && import -window "$window" "$work/b.png"
    counts+=("$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ printf "%d\n", $1 + 0 }')")
    sleep 0.4
  done
  printf '%s\n' "${counts[@]}" | sort -g | { [[ $1 == max ]] && tail -1 || head -1; }
}
# Measures a span: "<web percent> <core percent>" of one core, only processes that lived
# through it counting.
span() {
  proc_ticks "$app" >"$work/t0"
  local start end
  start=$(date +%s%N)
  sleep "$seconds"
  end=$(date +%s%N)
  proc_ticks "$app" >"$work/t1"
  awk -v app="$app" -v hz="$(getconf CLK_TCK)" -v ns=$((end - start)) 'NR == FNR { was[$1] = $2; next }
    $1 in was { if ($1 == app) core += $2 - was[$1]; else web += $2 - was[$1] }
    END { printf "%.2f %.2f\n", 100 * web / hz / (ns / 1e9), 100 * core / hz / (ns / 1e9) }' "$work/t0" "$work/t1"
}

read -r web_before core_before < <(span)

# A step of the session at each interval, round and round, until told to halt.
(
  while [[ ! -e $work/halt ]]; do
    for f in "$work"/events/[0-9]*.json; do
      [[ -e $work/halt ]] && break
      post "$f" >/dev/null || true
      sleep "$every"
    done
  done
) &
poster=$!
pids+=($poster)
sleep 2  # the pill is in and its first springs have settled
read -r web_working core_working < <(span)
frames_working=$(changing max)
touch "$work/halt"
wait "$poster" 2>/dev/null || true

# The turn ends: Done for 2 s, then the pill leaves, once the page has caught up with the posts.
[[ $(post "$work/events/stop") == 200 ]] || { echo "the end of the turn was not taken" >&2; exit 1; }
ended=$(date +%s%N)
sleep 3
deadline=$((SECONDS + 60))
while ((SECONDS < deadline)) && (($(changing min) > 0)); do sleep 1; done
settled=$(awk -v ns=$(($(date +%s%N) - ended)) 'BEGIN { printf "%.1f", ns / 1e9 }')
read -r web_after core_after < <(span)
frames_after=$(changing min)

printf '%-30s %14s %8s %16s\n' "span of ${seconds} s" web_processes core pixels_changing
printf '%-30s %13s%% %7s%% %16s\n' "before any hook call" "$web_before" "$core_before" -
printf '%-30s %13s%% %7s%% %16s\n' "pill working" "$web_working" "$core_working" "$frames_working"
printf '%-30s %13s%% %7s%% %16s\n' "turn ended, pill gone" "$web_after" "$core_after" "$frames_after"
echo "posts every ${every} s; the lintel stood still ${settled} s after the turn ended (Done lasts 2 s)"
status=0
if ((frames_working == 0)); then echo "the pill's grid did not animate" >&2; status=1; fi
if ((frames_after > 0)); then echo "frames still run with the pill gone" >&2; status=1; fi
# Done for 2 s, the throttle and the wait above: far less than the 30 s a lost end would take.
if ! awk -v s="$settled" 'BEGIN { exit !(s <= 15) }'; then
  echo "the pill stayed ${settled} s after the turn ended" >&2
  status=1
fi
if ! awk -v a="$web_after" -v b="$web_before" 'BEGIN { exit !(a <= 1.3 * b + 1) }'; then
  echo "the web processes spend more with the pill gone than before it came" >&2
  status=1
fi
exit $status
