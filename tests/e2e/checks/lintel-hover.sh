# shellcheck shell=bash
# The lintel page's own hover: no test-sent rectangle; the page expands under the pointer and
# its rectangle follows, so a click below the collapsed strip but inside the open panel changes
# hands.
start_lintel_host hover
window_height() { xwininfo -id "$lwid" | awk '/Height:/ {print $2}'; }
height_is() { for _ in $(seq 50); do [[ $(window_height) == "$1" ]] && return 0; sleep 0.1; done; return 1; }
presses() { grep -c ButtonPress "$out/hover-xev.out" || true; }
presses_reach() { for _ in $(seq 50); do (($(presses) >= $1)) && return 0; sleep 0.1; done; return 1; }
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  # Collapsed, the rectangle is the 116 × 36 pill and 14 pixels below it: y 0..49 at the centre.
  cx=$(($(lintel_x) + 410))
  xdotool mousemove 1100 700
  check "collapsed: the idle pill" settled "collapsed 116x36"
  # A resized window shows empty under a compositing manager until its page has painted: the
  # window keeps its size, and its shapes follow the lintel.
  kept_height=$(window_height)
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
  check "hovered: the window keeps its size" height_is "$kept_height"
  import -window root "$out/lintel-expanded.png" && pass "screenshot in $out/lintel-expanded.png"
  xdotool mousemove_relative -- 0 80 click 1  # (cx, 100) again, now on the open panel
  xdotool mousemove_relative -- $((1100 - cx)) 600  # (1100, 700)
  check "the pointer off the panel gives lintel-leave" wait_for 'E2E-EVENT lintel-leave'
  check "left: the lintel collapses again" settled "collapsed 116x36"
  check "left: the window still keeps its size" height_is "$kept_height"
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
stop_lintel_host
