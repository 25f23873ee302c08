#!/usr/bin/env bash
# The floor: the program against one bare web view (bench/floor_view.cpp), run alternately in
# one session on a virtual display with a window manager. Reports each figure's median over the
# runs and the program's ratio to the floor: exec to the page's load event, RSS and PSS of the
# whole process tree, and processor time of the tree over a span at rest with the pointer still
# (far away), moving elsewhere, moving over the lintel, and still over it (lintel open). The
# "cadence" column is the same bare view doing at rest what the lintel must: one paint a second
# and the round trips of the lintel's polls at their intervals (floor_view --tick --poll). The
# busiest threads of each span are listed under the table. The spans begin once each program has
# settled (30 s by default): at rest is how an always-on bar spends its hours, and the page's
# script is still being compiled for its first seconds.
# Usage: bench/floor.sh <build dir with tests> [runs] [seconds per span] [seconds to settle]
set -euo pipefail
build=$(realpath "${1:?build dir}")
runs=${2:-3}
seconds=${3:-60}
settle=${4:-30}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs" "$seconds" "$settle"
fi

source "$(dirname "$0")/desktop.sh"

hz=$(getconf CLK_TCK)
now_ms() { date +%s%3N; }
tree() {
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$child"; done
}
# "pid ticks" for each process of the tree.
tree_ticks() {
  for p in $(tree "$1"); do
    local f
    f=$(sed 's/^.*) //' "/proc/$p/stat" 2>/dev/null) || continue
    echo "$p $(awk '{ print $12 + $13 }' <<<"$f")"
  done
}
# "process/thread ticks" for each thread of the tree.
thread_ticks() {
  for p in $(tree "$1"); do
    local proc
    proc=$(cat "/proc/$p/comm" 2>/dev/null) || continue
    for t in /proc/"$p"/task/*; do
      local f
      f=$(sed 's/^.*) //' "$t/stat" 2>/dev/null) || continue
      echo "${p}:${t##*/} $proc/$(tr ' ' _ <"$t/comm") $(awk '{ print $12 + $13 }' <<<"$f")"
    done
  done
}
memory_kb() {  # "rss pss" of the tree
  local rss=0 pss=0 p
  for p in $(tree "$1"); do
    rss=$((rss + $(awk '$1 == "Rss:" { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    pss=$((pss + $(awk '$1 == "Pss:" { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$rss $pss"
}

mover=
pointer() {  # still_far | elsewhere | over | on
  [[ -n $mover ]] && { kill "$mover" 2>/dev/null || true; wait "$mover" 2>/dev/null || true; mover=; }
  case $1 in
    still_far) xdotool mousemove 200 700 ;;
    on) xdotool mousemove 640 12 ;;
    elsewhere | over)
      local y=600 from=200 to=1000
      [[ $1 == over ]] && y=12 from=560 to=720
      (while :; do
        for x in $(seq "$from" 8 "$to") $(seq "$to" -8 "$from"); do xdotool mousemove "$x" "$y"; sleep 0.02; done
      done) &
      mover=$!
      ;;
  esac
}

# One start of `kind` for its load time: prints ms from exec to the page's load event.
load_ms() {
  local kind=$1 out=$work/load.out start loaded= pid
  start=$(now_ms)
  if [[ $kind == floor ]]; then start_fed floor "$build"; else start_fed "$build"; fi
  for _ in $(seq 600); do
    if [[ $kind == floor ]]; then
      loaded=$(awk '/^LOADED / { print $2; exit }' "$out")
    elif grep -q '^E2E-READY' "$out"; then
      [[ -f $work/asked ]] || { echo "return Math.round(performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd);" >&3; touch "$work/asked"; }
      loaded=$(awk '/^E2E-REPLY / { print $2; exit }' "$out")
    fi
    [[ -n $loaded ]] && break
    sleep 0.05
  done
  rm -f "$work/asked"
  stop_fed
  echo $((loaded - start))
}

# One start of `kind` for memory and the spans: "rss pss still elsewhere over on" (CPU in %).
measure() {
  local kind=$1 name
  if [[ $kind == floor ]]; then
    "$build/bench/floor_view" >/dev/null 2>&1 &
    name='^Floor$'
  elif [[ $kind == cadence ]]; then
    "$build/bench/floor_view" --tick --poll >/dev/null 2>&1 &
    name='^Floor$'
  else
    "$build/src/tirvane" >/dev/null 2>&1 &
    name='^Tirvane$'
  fi
  local pid=$!
  pids+=("$pid")
  pointer still_far
  timeout 30 xdotool search --sync --onlyvisible --name "$name" >/dev/null
  sleep "$settle"
  local line
  line=$(memory_kb "$pid")
  for span in still_far elsewhere over on; do
    pointer "$span"
    # The lintel opens and settles first: the moving span is the pointer over the open lintel,
    # like the floor's over its page, without the expansion itself.
    [[ $span == on || $span == over ]] && sleep 2
    tree_ticks "$pid" >"$work/before"
    thread_ticks "$pid" >"$work/threads.before"
    sleep "$seconds"
    tree_ticks "$pid" >"$work/after"
    thread_ticks "$pid" >"$work/threads.after"
    line+=" $(awk -v hz="$hz" -v s="$seconds" 'NR == FNR { was[$1] = $2; next }
      $1 in was { t += $2 - was[$1] } END { printf "%.3f", 100 * t / hz / s }' "$work/before" "$work/after")"
    awk -v k="$kind" -v s="$span" 'NR == FNR { was[$1] = $3; next }
      $1 in was && $3 - was[$1] > 0 { print k, s, $3 - was[$1], $2 }' \
      "$work/threads.before" "$work/threads.after" >>"$work/threads"
  done
  pointer still_far
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$line"
}

: >"$work/results"
for run in $(seq "$runs"); do
  for kind in floor cadence tirvane; do
    [[ $kind == cadence ]] || echo "$kind load $(load_ms "$kind")" >>"$work/results"
    read -r rss pss still elsewhere over on <<<"$(measure "$kind")"
    printf '%s rss %s\n%s pss %s\n%s still %s\n%s elsewhere %s\n%s over %s\n%s open %s\n' \
      "$kind" "$rss" "$kind" "$pss" "$kind" "$still" "$kind" "$elsewhere" "$kind" "$over" \
      "$kind" "$on" >>"$work/results"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else if (NR) print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() { awk -v k="$1" -v m="$2" '$1 == k && $2 == m { print $3 }' "$work/results" | median; }
ratio() { awk -v t="$1" -v f="$2" 'BEGIN { if (f > 0) printf "%.2f", t / f; else print "-" }'; }
span_of() { awk -v k="$1" -v m="$2" '$1 == k && $2 == m { print $3 }' "$work/results" | sort -g | paste -sd' '; }

echo "floor benchmark: $runs runs, ${seconds} s per span after ${settle} s, $(nproc) cores, $(date -u +%FT%TZ)"
printf '%-26s %12s %12s %8s %12s %8s   %s\n' figure floor tirvane ratio cadence ratio "tirvane's runs"
for m in "load:exec to load event, ms" "rss:tree RSS, kB" "pss:tree PSS, kB" \
  "still:CPU %, pointer still" "elsewhere:CPU %, moving elsewhere" "over:CPU %, moving over" \
  "open:CPU %, open, still"; do
  key=${m%%:*}
  f=$(figure floor "$key") t=$(figure tirvane "$key") c=$(figure cadence "$key")
  printf '%-26s %12s %12s %8s %12s %8s   %s\n' "${m#*:}" "$f" "$t" "$(ratio "$t" "$f")" \
    "${c:--}" "$(ratio "$t" "$c")" "$(span_of tirvane "$key")"
done
# Over the lintel, the goal compares with the floor's own hover (the pointer over its page).
# The hover's own cost leaves out what each costs open and still (the lintel's open panels poll).
less_open() { awk -v a="$(figure "$1" over)" -v b="$(figure "$1" open)" 'BEGIN { printf "%.3f", a - b }'; }
f=$(less_open floor) t=$(less_open tirvane) c=$(less_open cadence)
printf '%-26s %12s %12s %8s %12s %8s\n' "CPU %, over less open" "$f" "$t" "$(ratio "$t" "$f")" "$c" \
  "$(ratio "$t" "$c")"
echo
echo "busiest threads, ticks per span summed over the runs (process/thread):"
awk '{ k = $1 " " $2 " " $4; t[k] += $3 } END { for (k in t) print t[k], k }' "$work/threads" |
  sort -k2,3 -k1,1nr | awk '{ if (++n[$2 " " $3] <= 6) printf "  %-8s %-10s %5d  %s\n", $2, $3, $1, $4 }'
