#!/usr/bin/env bash
# Whole-program measurement on a virtual display with a window manager: time from exec to the
# lintel page loaded, and resident memory (RSS and PSS) of the core process and of the web
# view's processes.
# Usage: bench/startup.sh <build dir> [runs]   (a release build gives the figures that matter)
set -euo pipefail
build=$(realpath "${1:?build dir}")
runs=${2:-5}
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs"; fi
host=$build/tests/tirvane_e2e_host

source "$(dirname "$0")/desktop.sh"

tree() {  # a process and all its descendants
  local pid=$1
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}
kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/$3" 2>/dev/null || echo 0; }

printf '%-4s %10s %12s %12s %12s %12s\n' run load_ms core_rss_kB core_pss_kB web_rss_kB web_pss_kB
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  E2E_MEASURE=1 "$host" >"$work/out" 2>/dev/null &
  pid=$!
  for _ in $(seq 300); do grep -q '^LOADED ' "$work/out" && break; sleep 0.05; done
  loaded=$(awk '/^LOADED / { print $2 }' "$work/out")
  sleep 2  # let the web processes settle before reading their memory
  core_rss=$(kb "$pid" VmRSS status) core_pss=$(kb "$pid" Pss smaps_rollup)
  web_rss=0 web_pss=0
  for p in $(tree "$pid"); do
    [[ $p == "$pid" ]] && continue
    web_rss=$((web_rss + $(kb "$p" VmRSS status))) web_pss=$((web_pss + $(kb "$p" Pss smaps_rollup)))
  done
  kill -TERM "$pid"; wait "$pid" || true
  printf '%-4s %10s %12s %12s %12s %12s\n' "$run" $(((loaded - start) / 1000000)) \
    "$core_rss" "$core_pss" "$web_rss" "$web_pss"
done
