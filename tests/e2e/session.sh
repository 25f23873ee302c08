#!/usr/bin/env bash
# Runs inside the virtual display; see run.sh.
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
# The lintel's window id. A window destroyed during the search ends xdotool with an X error, so
# it searches again until its deadline.
find_lintel() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name '^Tirvane$' 2>/dev/null | head -n 1 | grep . && return 0
    sleep 0.2
  done
  return 1
}

openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
cleanup() { kill "$wm" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# 1. Round trips through the real bridge, twice, so the second run sees the first run's storage.
for run in 1 2; do
  timeout 60 env E2E_STAMP="stamp-$run" "$host" >"$out/host-$run.out" 2>"$out/host-$run.err" || true
  grep '^E2E-RESULT ' "$out/host-$run.out" | sed 's/^E2E-RESULT //' >"$out/host-$run.json" || true
done
python3 - "$out/host-1.json" "$out/host-2.json" <<'PY' && pass "page round trips" || failed "page round trips (see $out/host-*.err)"
import json, sys
first, second = (json.load(open(p)) for p in sys.argv[1:3])
expect = {
    "page loaded from the embedded table": first["probe"]["href"] == "tirvane://localhost/index.html",
    "secure context": first["probe"]["secure"] is True,
    "root element": first["probe"]["root"] is True,
    "a command resolves": first["probe"]["version"] == "1.1.1",
    "an unknown command rejects": first["probe"]["notFound"] == "Command no_such_command not found",
    "an ungranted plugin command rejects": first["probe"]["acl"]
        == "Command plugin:clipboard-manager|read_text not allowed by ACL",
    "a core event reaches the page": first["events"]["event"] == {"n": 7},
    "log records reach the page": first["events"]["log"]["level"] == 3
        and first["events"]["log"]["message"].endswith("[tirvane_lib][INFO] e2e-marker"),
    "system stats through the bridge": set(first["probe"]["monitors"]["stats"]) == {"cpu_percent",
        "ram_percent", "ram_used_gb", "ram_total_gb", "gpu_percent", "net_download_mbps",
        "net_upload_mbps"} and first["probe"]["monitors"]["stats"]["ram_total_gb"] > 0,
    "battery reading": first["probe"]["monitors"]["battery"]["power_source"] in ("ac", "battery"),
    "brightness, or no brightness support": "no brightness support" in first["probe"]["monitors"].get("brightness", "no brightness support"),
    "os tag and install kind": first["probe"]["monitors"]["os"].startswith("linux-")
        and first["probe"]["monitors"]["kind"] == "direct",
    "network status": first["probe"]["monitors"]["net"]["kind"] in ("wifi", "ethernet", "cellular", "other", "none"),
    "web storage starts empty": first["probe"]["storedBefore"] is None,
    "web storage survives a restart": second["probe"]["storedBefore"] == "stamp-1",
    "a token is sealed and opened": first["probe"]["opened"] == "ghp_e2e"
        and "ghp_e2e" not in first["probe"]["sealed"],
    "a sealed token opens after a restart": second["probe"]["openedKept"] == "ghp_e2e",
}
for what, ok in expect.items():
    print(("ok   - " if ok else "FAIL - ") + what)
sys.exit(0 if all(expect.values()) else 1)
PY

check "the sealing key is private" test "$(stat -c %a "$XDG_CONFIG_HOME/com.tirvane.app/data-protection.key")" = 600

# 2. The real program: its window, a second launch, its log, a clean end.
port_7422_free=yes
(exec 3<>/dev/tcp/127.0.0.1/7422) 2>/dev/null && port_7422_free=no
"$tirvane" >"$out/tirvane.out" 2>"$out/tirvane.err" &
app=$!
wid=$(find_lintel || true)
if [[ -n $wid ]]; then
  pass "lintel window mapped"
  # Set-up sets the window's states just after it is mapped.
  for _ in $(seq 50); do
    state=$(xprop -id "$wid" _NET_WM_STATE)
    grep -q _NET_WM_STATE_ABOVE <<<"$state" && grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && break
    sleep 0.1
  done
  check "lintel kept above" grep -q _NET_WM_STATE_ABOVE <<<"$state"
  check "lintel left out of the taskbar" grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state"
  check "lintel has an alpha visual" bash -c "xwininfo -id $wid | grep -q 'Depth: 32'"
  sleep 1
  import -window root "$out/lintel.png" && pass "screenshot in $out/lintel.png"
else
  failed "lintel window mapped"
fi
if [[ $port_7422_free == yes ]]; then
  for _ in $(seq 50); do grep -q 'Claude activity server listening' "$log_file" 2>/dev/null && break; sleep 0.1; done
  check "the activity endpoint listens on 7422" \
    grep -q 'Claude activity server listening on 127.0.0.1:7422 (attempt 1)' "$log_file"
  post() { curl -s -m 5 --retry 5 --retry-connrefused --retry-delay 1 -o /dev/null -w '%{http_code}' \
    -H 'Content-Type: application/json' "$@" http://127.0.0.1:7422/claude-activity; }
  check "the activity endpoint takes a hook post" test "$(post -d '{"hook_event_name":"Stop"}')" = 200
  check "the activity endpoint refuses a web page" test "$(post -H 'Origin: http://example.com' -d '{}')" = 403
fi
check "a second launch exits 0" timeout 20 "$tirvane"
for _ in $(seq 50); do grep -q 'second launch detected' "$log_file" 2>/dev/null && break; sleep 0.1; done
check "the first instance logs the second launch" \
  grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[tirvane_lib\]\[INFO\] second launch detected; focusing the running instance$' "$log_file"
kill -TERM "$app"
check "SIGTERM ends the program with 0" wait "$app"

# 3. Without a display.
nodisplay=$work/nodisplay
set +e
env -u DISPLAY XDG_DATA_HOME="$nodisplay" "$tirvane" >/dev/null 2>"$out/nodisplay.err"
rc=$?
set -e
check "without a display: non-zero exit" test "$rc" -ne 0
check "without a display: says so" grep -q 'cannot open the display' "$out/nodisplay.err"
check "without a display: no log folder" test ! -e "$nodisplay/com.tirvane.app"

# 4. The lintel on the desktop: placement, click-through, hover, snapping, full-screen guard,
# show-desktop and hotkeys, driven through the host's page and XTest (xdotool).
tool=$build/tests/x11_tool
lintel_in=$work/lintel.in lintel_out=$out/lintel.out
mkfifo "$lintel_in"
env E2E_LINTEL=1 "$host" <"$lintel_in" >"$lintel_out" 2>"$out/lintel.err" &
lintel_host=$!
exec 3>"$lintel_in"
wait_for() { for _ in $(seq 100); do grep -qx -- "$1" "$lintel_out" && return 0; sleep 0.1; done; return 1; }
count() { grep -cx -- "$1" "$lintel_out" || true; }
page() { echo "$1" >&3; }
map_state() { xwininfo -id "$lwid" | awk '/Map State:/ {print $3}'; }
lintel_x() { xwininfo -id "$lwid" | awk '/Absolute upper-left X:/ {print $4}'; }
if wait_for 'E2E-READY true'; then
  lwid=$(find_lintel || true)
  lintel_y=$(xwininfo -id "$lwid" | awk '/Absolute upper-left Y:/ {print $4}')
  check "lintel placed at the top centre" test "$(lintel_x),$lintel_y" = "230,0"
  # Absolute moves are warps, which raw motion does not report; relative ones are real motion.
  xdotool mousemove 1100 700
  # The hit rectangle: 200 × 40 logical pixels at the window's top centre, screen x 540..739, where
  # the lintel page's own rectangle lies too (the page may send its own at any time).
  page "await window.__TIRVANE__.invoke('set_hit_rect', {x: 310, y: 0, w: 200, h: 40}); return 'rect';"
  wait_for 'E2E-REPLY "rect"'
  stdbuf -oL xev -geometry 1260x780+0+0 -name beneath -event button >"$out/xev.out" 2>&1 &
  beneath=$!
  timeout 10 xdotool search --sync --onlyvisible --name '^beneath$' >/dev/null || true
  sleep 0.5
  xdotool mousemove_relative -- -400 -400 click 1  # (700, 300): the lintel window, not the rectangle
  for _ in $(seq 50); do grep -q ButtonPress "$out/xev.out" && break; sleep 0.1; done
  check "a click outside the hit rectangle reaches the window beneath" grep -q ButtonPress "$out/xev.out"
  xdotool mousemove_relative -- -60 -290  # (640, 10)
  check "the pointer entering gives lintel-enter" wait_for 'E2E-EVENT lintel-enter'
  presses=$(grep -c ButtonPress "$out/xev.out" || true)
  xdotool click 1
  sleep 0.5
  check "a click inside the hit rectangle stays with the lintel" test "$(grep -c ButtonPress "$out/xev.out" || true)" = "$presses"
  xdotool mousemove_relative 800 680
  check "the pointer leaving gives lintel-leave" wait_for 'E2E-EVENT lintel-leave'
  sleep 0.3
  check "exactly one lintel-enter and one lintel-leave" test "$(count 'E2E-EVENT lintel-enter'),$(count 'E2E-EVENT lintel-leave')" = "1,1"
  kill "$beneath"

  # On 1280 pixels the snap points are -90, 0, 230, 460 and 550.
  xdotool windowmove "$lwid" 400 0
  for _ in $(seq 50); do [[ $(lintel_x) == 460 ]] && break; sleep 0.1; done
  check "a move near a snap point ends snapped" test "$(lintel_x)" = 460
  check "the settled move is announced" wait_for 'E2E-EVENT lintel-moved'
  # A drag by the window manager: the page sends its rectangle again after the move, the pointer
  # enters it, presses, and the page asks for the drag.
  # The pointer goes to the window's top centre (screen 870, 20), inside whatever rectangle the
  # lintel page itself reports in between.
  page "await window.__TIRVANE__.invoke('set_hit_rect', {x: 310, y: 0, w: 200, h: 40}); return 'moved rect';"
  wait_for 'E2E-REPLY "moved rect"'
  xdotool mousemove 1100 700 mousemove_relative -- -230 -680  # (870, 20)
  wait_for 'E2E-EVENT lintel-enter' && [[ $(count 'E2E-EVENT lintel-enter') == 2 ]] || sleep 0.5
  xdotool mousedown 1
  page "await window.__TIRVANE__.invoke('start_dragging'); return 'dragging';"
  wait_for 'E2E-REPLY "dragging"'
  sleep 0.3
  for _ in $(seq 10); do xdotool mousemove_relative -- -30 0; sleep 0.05; done
  xdotool mouseup 1
  # Dropped near 160: the nearest point is 230.
  for _ in $(seq 50); do [[ $(lintel_x) == 230 ]] && break; sleep 0.1; done
  check "a drag ends snapped" test "$(lintel_x)" = 230

  "$tool" fullscreen >"$out/fullscreen.out" &
  fullscreen=$!
  for _ in $(seq 50); do [[ $(map_state) == IsUnMapped ]] && break; sleep 0.1; done
  check "a full-screen window in front hides the lintel" test "$(map_state)" = IsUnMapped
  kill "$fullscreen"
  for _ in $(seq 50); do [[ $(map_state) == IsViewable ]] && break; sleep 0.1; done
  check "closing it shows the lintel again" test "$(map_state)" = IsViewable

  "$tool" show-desktop 1
  # The window manager hides it first; the fix maps it again.
  sleep 0.5
  for _ in $(seq 50); do [[ $(map_state) == IsViewable ]] && break; sleep 0.1; done
  check "showing the desktop leaves the lintel mapped" test "$(map_state)" = IsViewable
  "$tool" show-desktop 0

  xdotool key ctrl+alt+n
  check "Ctrl+Alt+N toggles the lintel" wait_for 'E2E-EVENT toggle-lintel'
  xdotool key Num_Lock key ctrl+alt+n key Num_Lock
  for _ in $(seq 50); do [[ $(count 'E2E-EVENT toggle-lintel') == 2 ]] && break; sleep 0.1; done
  check "Ctrl+Alt+N works with Num Lock on" test "$(count 'E2E-EVENT toggle-lintel')" = 2
  # The page switches the usage meter on or off from its settings; start from off.
  page "await window.__TIRVANE__.invoke('set_usage_meter_hotkey_enabled', {enabled: false}); return 'u-off';"
  wait_for 'E2E-REPLY "u-off"'
  xdotool key ctrl+alt+u
  page "await window.__TIRVANE__.invoke('set_usage_meter_hotkey_enabled', {enabled: true}); return 'u-on';"
  wait_for 'E2E-REPLY "u-on"'
  sleep 0.3
  xdotool key ctrl+alt+u
  check "Ctrl+Alt+U only while switched on" wait_for 'E2E-EVENT toggle-usage-meter'
  sleep 0.3
  check "Ctrl+Alt+U gave exactly one event" test "$(count 'E2E-EVENT toggle-usage-meter')" = 1

  # Xvfb has no compositing manager: the lintel is cut to its hit rectangle there.
  bounding() { xwininfo -shape -id "$lwid" | awk '/Window shape extents:/ {print $4}'; }
  page "await window.__TIRVANE__.invoke('set_hit_rect', {x: 100, y: 4, w: 300, h: 50}); return 'shape';"
  wait_for 'E2E-REPLY "shape"'
  for _ in $(seq 50); do [[ $(bounding) == 300x50+100+4 ]] && break; sleep 0.1; done
  check "without a compositor the lintel shows only its hit rectangle" test "$(bounding)" = 300x50+100+4
  xcompmgr >"$out/xcompmgr.log" 2>&1 &
  compositor=$!
  for _ in $(seq 50); do [[ -z $(bounding) ]] && break; sleep 0.1; done
  check "with a compositor the whole lintel window is shown" test -z "$(bounding)"
  kill "$compositor"
  for _ in $(seq 50); do [[ $(bounding) == 300x50+100+4 ]] && break; sleep 0.1; done
  check "when the compositor goes the lintel is cut again" test "$(bounding)" = 300x50+100+4
else
  failed "the lintel host is ready (see $out/lintel.err)"
fi
exec 3>&-
kill "$lintel_host" 2>/dev/null || true
wait "$lintel_host" 2>/dev/null || true

# 5. The lintel page's own hover: no test-sent rectangle; the page expands under the pointer and
# its rectangle follows, so a click below the collapsed strip but inside the open panel changes
# hands. A fresh host, so that its counts start at zero.
hover_in=$work/hover.in lintel_out=$out/hover.out
mkfifo "$hover_in"
env E2E_LINTEL=1 "$host" <"$hover_in" >"$lintel_out" 2>"$out/hover.err" &
hover_host=$!
exec 3>"$hover_in"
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
window_height() { xwininfo -id "$lwid" | awk '/Height:/ {print $2}'; }
height_is() { for _ in $(seq 50); do [[ $(window_height) == "$1" ]] && return 0; sleep 0.1; done; return 1; }
presses() { grep -c ButtonPress "$out/hover-xev.out" || true; }
presses_reach() { for _ in $(seq 50); do (($(presses) >= $1)) && return 0; sleep 0.1; done; return 1; }
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  # Collapsed, the rectangle is the 116 × 36 pill and 14 pixels below it: y 0..49 at the centre.
  cx=$(($(lintel_x) + 410))
  xdotool mousemove 1100 700
  check "collapsed: the idle pill" settled "collapsed 116x36"
  check "collapsed: the window is sized for a widget page" height_is 290
  stdbuf -oL xev -geometry 1260x780+0+0 -name beneath -event button -event focus \
    >"$out/hover-xev.out" 2>&1 &
  beneath=$!
  # Up once it has the focus.
  for _ in $(seq 100); do grep -q FocusIn "$out/hover-xev.out" && break; sleep 0.1; done
  # Over a white window, so that the lintel window's extent shows.
  import -window root "$out/lintel-collapsed.png" && pass "screenshot in $out/lintel-collapsed.png"
  xdotool mousemove_relative -- $((cx - 1100)) -600 click 1  # (cx, 100)
  check "collapsed: a click below the pill reaches the window beneath" presses_reach 1
  xdotool mousemove_relative -- 0 -80  # (cx, 20)
  check "the pointer on the pill gives lintel-enter" wait_for 'E2E-EVENT lintel-enter'
  check "hovered: the lintel expands to the music panel" settled "expanded 560x148"
  check "hovered: the window follows the panel" height_is 228
  import -window root "$out/lintel-expanded.png" && pass "screenshot in $out/lintel-expanded.png"
  xdotool mousemove_relative -- 0 80 click 1  # (cx, 100) again, now on the open panel
  xdotool mousemove_relative -- $((1100 - cx)) 600  # (1100, 700)
  check "the pointer off the panel gives lintel-leave" wait_for 'E2E-EVENT lintel-leave'
  check "left: the lintel collapses again" settled "collapsed 116x36"
  check "left: the window is sized for a widget page again" height_is 290
  xdotool mousemove_relative -- $((cx - 1100)) -600 click 1  # (cx, 100) once more
  # Clicks arrive in order: once this one is in, one on the panel would be in too.
  presses_reach 2 || true
  check "expanded: a click on the panel stays with the lintel; collapsed, it reaches beneath" \
    test "$(presses)" = 2
  check "exactly one lintel-enter and one lintel-leave" \
    test "$(count 'E2E-EVENT lintel-enter'),$(count 'E2E-EVENT lintel-leave')" = "1,1"
  kill "$beneath"
  wait "$beneath" 2>/dev/null || true
else
  failed "the hover host is ready (see $out/hover.err)"
fi
exec 3>&-
kill "$hover_host" 2>/dev/null || true
wait "$hover_host" 2>/dev/null || true

# 6. The media session with a real player.
wait_for_prefix() { for _ in $(seq 100); do grep -q -F -- "$1" "$lintel_out" && return 0; sleep 0.1; done; return 1; }
source "$(dirname "$0")/checks/media.sh"
media_checks

# 7. The uninstall mode, anywhere on the command line, without a display.
claude=$work/claude
mkdir -p "$claude"
cmd='curl -s -X POST http://127.0.0.1:7422/claude-activity -H \"Content-Type: application/json\" -d @- || true'
printf '{"hooks":{"Stop":[{"hooks":[{"command":"%s","type":"command"}]}]},"model":"m"}' "$cmd" >"$claude/settings.json"
set +e
env -u DISPLAY CLAUDE_CONFIG_DIR="$claude" "$tirvane" --autostart --uninstall-cleanup >/dev/null 2>&1
rc=$?
set -e
check "uninstall mode: exit 0" test "$rc" -eq 0
check "uninstall mode: our hook removed, the rest kept" \
  test "$(cat "$claude/settings.json")" = $'{\n  "model": "m"\n}'
check "uninstall mode: its log" test "$(grep -c 'uninstall-cleanup: ' \
  "$XDG_DATA_HOME/com.tirvane.app/logs/uninstall-cleanup.log")" -eq 4

echo "whole-program test: $failures failure(s); output in $out"
exit $((failures > 0))
