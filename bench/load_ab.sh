#!/usr/bin/env bash
# Start-up of two builds of the program and the floor (bench/floor_view), started in turn on one
# virtual display with a window manager, so that the machine's load falls on all three alike.
# Prints each one's median and range, in ms from exec: the page's time origin, the end of its
# DOMContentLoaded and load events, and its first contentful paint;
# then the page's own share, from its time origin to its load event and to its first paint.
# (The floor's DOMContentLoaded is given as its load event.)
# Usage: bench/load_ab.sh <build dir A> <build dir B> [runs]   (release builds with tests)
set -euo pipefail
a=$(realpath "${1:?build dir A}")
b=$(realpath "${2:?build dir B}")
runs=${3:-9}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$a" "$b" "$runs"
fi

source "$(dirname "$0")/desktop.sh"

now_ms() { date +%s%3N; }
# The page's own clock, as epoch ms: asked once the test host's page is in.
ask='const o = performance.timeOrigin, n = performance.getEntriesByType("navigation")[0];
const fcp = performance.getEntriesByName("first-contentful-paint")[0];
return [o, o + n.domContentLoadedEventEnd, o + n.loadEventEnd, fcp ? o + fcp.startTime : 0].map(Math.round).join(" ");'
ask=${ask//$'\n'/ }

# One start: "origin dcl load paint" in ms after exec.
start_of() {
  local build=$1 out=$work/out start line= pid asked=
  start=$(now_ms)
  start_fed "$build" "$a"
  for _ in $(seq 600); do
    if [[ $build == floor ]]; then
      line=$(awk '/^LOADED / { print $3, $2, $2, $4; exit }' "$out")
    elif grep -q '^E2E-READY' "$out"; then
      # Past the first paint, which may come after the host is ready.
      [[ -n $asked ]] || { sleep 0.5; echo "$ask" >&3; asked=1; }
      line=$(awk '/^E2E-REPLY / { gsub(/"/, ""); print $2, $3, $4, $5; exit }' "$out")
    fi
    [[ -n $line ]] && break
    sleep 0.05
  done
  stop_fed
  read -r origin dcl load paint <<<"$line"
  echo $((origin - start)) $((dcl - start)) $((load - start)) $((paint - start)) \
    $((load - origin)) $((paint - origin))
}

: >"$work/results"
for _ in $(seq "$runs"); do
  for kind in floor A B; do
    case $kind in floor) build=floor ;; A) build=$a ;; B) build=$b ;; esac
    echo "$kind $(start_of "$build")" >>"$work/results"
  done
done

echo "start-up: $runs runs each, in turn, $(nproc) cores, $(date -u +%FT%TZ); A = $a, B = $b"
printf '%-6s %-20s %-20s %-20s %-20s %-20s %-20s\n' "" "time origin" "DOMContentLoaded" \
  "load event" "first paint" "origin to load" "origin to paint"
for kind in floor A B; do
  row=$(printf '%-6s' "$kind")
  for col in 2 3 4 5 6 7; do
    row+=$(awk -v k="$kind" -v c="$col" '$1 == k { print $c }' "$work/results" | sort -g |
      awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
        printf " %-20s", sprintf("%g [%g-%g]", m, v[1], v[NR]) }')
  done
  echo "$row"
done
