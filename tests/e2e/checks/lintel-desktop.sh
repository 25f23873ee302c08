# shellcheck shell=bash
# The lintel on the desktop: placement, click-through, hover, snapping, full-screen guard,
# show-desktop and hotkeys, driven through the host's page and XTest (xdotool).
tool=$build/tests/x11_tool
start_lintel_host lintel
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

  # Xvfb has no compositing manager: the lintel is cut to where its page draws there.
  bounding() { xwininfo -shape -id "$lwid" | awk '/Window shape extents:/ {print $4}'; }
  page "await window.__TIRVANE__.invoke('plugin:window|set_drawn_area', {x: 100, y: 4, w: 300, h: 50, radius: 0}); return 'shape';"
  wait_for 'E2E-REPLY "shape"'
  for _ in $(seq 50); do [[ $(bounding) == 300x50+100+4 ]] && break; sleep 0.1; done
  check "without a compositor the lintel shows only where its page draws" test "$(bounding)" = 300x50+100+4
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
stop_lintel_host
