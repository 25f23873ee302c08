#!/usr/bin/env bash
# Runs inside the virtual display (see run.sh): one session with its window manager and its
# own folders, in which each scenario of checks/ runs in turn, sharing these helpers and one
# count of failures.
set -euo pipefail
build=$1 out=$2
tirvane=$build/src/tirvane
host=$build/tests/tirvane_e2e_host

work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
log_file=$XDG_DATA_HOME/com.tirvane.app/logs/tirvane.log

failures=0
pass() { echo "ok   - $*"; }
failed() { echo "FAIL - $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else failed "$what"; fi; }
# A TCP port free on this machine now, for a server whose port the check sets.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# The lintel's window id. A window destroyed during the search ends xdotool with an X error, so
# it searches again until its deadline.
# A window manager with a system tray shows the tray icon, named alike; the lintel is the widest.
find_lintel() {
  for _ in $(seq 150); do
    for id in $(xdotool search --onlyvisible --name '^Tirvane$' 2>/dev/null); do
      [[ $(xwininfo -id "$id" 2>/dev/null | awk '/Width:/ {print $2}') -ge 400 ]] && echo "$id" && return 0
    done
    sleep 0.2
  done
  return 1
}

# A lintel host's page, driven through file descriptor 3 and read back from $lintel_out; the
# lintel window is $lwid.
wait_for() { for _ in $(seq 100); do grep -qx -- "$1" "$lintel_out" && return 0; sleep 0.1; done; return 1; }
count() { grep -cx -- "$1" "$lintel_out" || true; }
page() { echo "$1" >&3; }
map_state() { xwininfo -id "$lwid" | awk '/Map State:/ {print $3}'; }
lintel_x() { xwininfo -id "$lwid" | awk '/Absolute upper-left X:/ {print $4}'; }
# The pointer onto the lintel's pill at its top centre, as motion the lintel sees (see
# lintel-desktop: warps are not reported).
pointer_to_pill() { xdotool mousemove 1100 700 mousemove_relative -- $(($(lintel_x) + 410 - 1100)) -680; }
wait_for_prefix() { for _ in $(seq 100); do grep -qF -- "$1" "$lintel_out" && return 0; sleep 0.1; done; return 1; }
# lintel window is $lwid. Each scenario starts a fresh host named after it, so counts start at 0.
start_lintel_host() {
  local input=$work/$1.in
  lintel_out=$out/$1.out
  mkfifo "$input"
  env E2E_LINTEL=1 "$host" <"$input" >"$lintel_out" 2>"$out/$1.err" &
  lintel_host=$!
  exec 3>"$input"
}
stop_lintel_host() {
  exec 3>&-
  kill "$lintel_host" 2>/dev/null || true
  wait "$lintel_host" 2>/dev/null || true
}
# Waits in the page until the shape has settled in the given state and size, and says what it saw;
# numbered, so that an earlier reply does not count.
settles=0
settled() {
  settles=$((settles + 1))
  # One line: the host runs each line as a script.
  page "const want = '$1', shape = () => document.querySelector('[data-shape]');"\
" const seen = () => { const s = shape(), r = s?.getBoundingClientRect();"\
" return s ? s.dataset.state + ' ' + Math.round(r.width) + 'x' + Math.round(r.height) : 'none'; };"\
" for (let i = 0; i < 100 && seen() !== want; i++) await new Promise(r => setTimeout(r, 50));"\
" return 'settled $settles ' + seen();"
  wait_for "E2E-REPLY \"settled $settles $1\""
}

# Runs one line of script in a page ("@control-center" for the settings window) and keeps its
# answer in $answer (empty when none came); numbered, so that an earlier reply does not count.
asks=0 answer=
ask() {
  asks=$((asks + 1))
  page "${1:+$1 }const n = $asks; $2"
  for _ in $(seq 200); do
    grep -q "^E2E-REPLY \"$asks " "$lintel_out" && break
    sleep 0.1
  done
  answer=$(grep -m1 "^E2E-REPLY \"$asks " "$lintel_out" | sed -E "s/^E2E-REPLY \"$asks (.*)\"$/\1/" || true)
}
answered() { [[ $answer == "$1" ]]; }
# The page's time origin in $answer, and a wait until a page of another origin has loaded: after
# a reload the host says it is ready only once.
ask_origin() { ask '' "return n + ' ' + performance.timeOrigin;"; }
wait_for_reload() {
  local was=$1
  sleep 0.5
  for _ in $(seq 20); do
    ask '' "return n + ' ' + (document.readyState === 'complete' ? performance.timeOrigin : 'loading');"
    [[ -n $answer && $answer != "$was" && $answer != loading ]] && return 0
    sleep 0.2
  done
  return 1
}
# A page script that waits up to 10 s for an element and answers with what it shows.
until_shown="const until = async (css) => { for (let i = 0; i < 200 && !document.querySelector(css); i++)"\
" await new Promise(r => setTimeout(r, 50)); return document.querySelector(css); };"
# Page script that makes the storage writes of $1 as the page goes away, then reloads it. The
# live page keeps writing its records until then, each store the fields it read at the page's
# start, and would put back what an earlier write had changed.
reload_with() {
  echo "addEventListener('pagehide', () => { $1 }); setTimeout(() => location.reload(), 100);"
}
# Page script that changes the stored settings record in place (starting one when there is
# none): $1 changes `s`, the record's state, as in "$(edit_settings 's.field = value')".
edit_settings() {
  echo "{ const record = JSON.parse(localStorage.getItem('tirvane-settings') ?? '{\"version\":1,\"state\":{}}');"\
" const s = record.state; $1; localStorage.setItem('tirvane-settings', JSON.stringify(record)); }"
}
openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
cleanup() { kill "$wm" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

here=$(dirname "$0")
# TIRVANE_E2E_ONLY="lintel-hover media" runs only those, while working on them.
read -ra scenarios <<<"${TIRVANE_E2E_ONLY:-page-round-trips program no-display lintel-desktop \
lintel-hover lintel-real-use media bluetooth alerts file-drop activity hostile control-center \
hardening watchdog widget-grid calendar uninstall web-widgets google-calendar notifications \
settings}"
for scenario in "${scenarios[@]}"; do
  echo "# $scenario"
  # shellcheck source=/dev/null
  source "$here/checks/$scenario.sh"
done

echo "whole-program test: $failures failure(s); output in $out"
exit $((failures > 0))
