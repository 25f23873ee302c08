# shellcheck shell=bash
# The lintel as a user meets it: hover under absolute moves (warps, which raw motion does not
# report) as well as relative ones; the keyboard focus after a click into it, under this window
# manager and another; Shift+wheel over a fixture backlight; no empty frame while it expands
# under a compositing manager; and without one, the window cut to the drawn shape, not the strip
# below it that only takes the pointer.
real_in=$work/real.in lintel_out=$out/real.out
mkfifo "$real_in"
backlight=$work/backlight
mkdir -p "$backlight/panel0"
echo raw >"$backlight/panel0/type"
echo 100 >"$backlight/panel0/max_brightness"
echo 60 >"$backlight/panel0/brightness"
start_real_host() {
  env E2E_LINTEL=1 E2E_BACKLIGHT_ROOT="$backlight" "$host" <"$real_in" >"$lintel_out" 2>"$out/real.err" &
  real_host=$!
  exec 3>"$real_in"
}
stop_real_host() {
  exec 3>&-
  kill "$real_host" 2>/dev/null || true
  wait "$real_host" 2>/dev/null || true
}
active_is_lintel() {
  for _ in $(seq 30); do
    [[ $(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}') == "$(printf '0x%x' "$lwid")" ]] && return 0
    sleep 0.1
  done
  return 1
}
# Until the pointer has entered the lintel this many times.
entered() {
  for _ in $(seq 50); do (($(count 'E2E-EVENT lintel-enter') >= $1)) && return 0; sleep 0.1; done
  return 1
}
start_real_host
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  cx=$(($(lintel_x) + 410))
  xdotool mousemove 1100 700
  check "absolute moves: collapsed at first" settled "collapsed 116x36"
  xdotool mousemove "$cx" 20
  check "absolute moves: a warp onto the pill gives lintel-enter" wait_for 'E2E-EVENT lintel-enter'
  check "absolute moves: the lintel expands" settled "expanded 560x148"
  xdotool mousemove "$cx" 120  # within the open panel
  xdotool mousemove 1100 700
  check "absolute moves: a warp away gives lintel-leave" wait_for 'E2E-EVENT lintel-leave'
  check "absolute moves: the lintel collapses" settled "collapsed 116x36"
  check "absolute moves: one enter and one leave" \
    test "$(count 'E2E-EVENT lintel-enter'),$(count 'E2E-EVENT lintel-leave')" = "1,1"

  # Shift+wheel over the collapsed pill, before the hover delay opens it, steps the panel from
  # 60 % to 65 %: WebKitGTK hands the page a sideways scroll.
  brightness_is() {
    for _ in $(seq 50); do [[ $(<"$backlight/panel0/brightness") == "$1" ]] && return 0; sleep 0.1; done
    return 1
  }
  xdotool mousemove "$cx" 20 keydown shift click 4 keyup shift
  check "Shift+wheel over the lintel raises the brightness (60 % to 65 %)" brightness_is 65
  xdotool mousemove 1100 700
  check "Shift+wheel: the lintel collapses again" settled "collapsed 116x36"

  # A click into the lintel gives it the keyboard focus; Ctrl+R then reloads its page.
  xdotool mousemove "$cx" 20
  entered 3 || true
  xdotool click 1
  check "a click gives the lintel the keyboard focus (openbox)" active_is_lintel
  # A mark in the page that a reload wipes.
  page "window.__mark = 'kept'; return 'marked';"
  wait_for 'E2E-REPLY "marked"' || true
  xdotool key ctrl+r
  reloaded() {
    for i in $(seq 50); do
      page "return 'mark $i ' + (window.__mark ?? 'gone');"
      wait_for_prefix "E2E-REPLY \"mark $i " && grep -qx "E2E-REPLY \"mark $i gone\"" "$lintel_out" && return 0
      sleep 0.1
    done
    return 1
  }
  check "Ctrl+R in the focused lintel reloads its page" reloaded
  xdotool mousemove 1100 700

  # Xvfb has no compositing manager: the window is cut to the drawn pill (116 × 36, from 1 px
  # above the top edge) with its rounded corners, not to the 14 px strip below it.
  shape_extents() { xwininfo -shape -id "$lwid" | awk '/Window shape extents:/ {print $4}'; }
  for _ in $(seq 50); do [[ $(shape_extents) == 116x35+352+0 ]] && break; sleep 0.1; done
  check "without a compositor the cut is the drawn shape without the strip" \
    test "$(shape_extents)" = 116x35+352+0
  # A corner pixel of the box is outside the cut; one at the pill's middle is inside.
  check "the cut's bottom corners are rounded" \
    test "$("$build/tests/x11_tool" shape-contains "$lwid" 352 34),$("$build/tests/x11_tool" shape-contains "$lwid" 410 34)" = "no,yes"

  # With a compositing manager: screenshots every 16 ms through an expansion and a collapse
  # never show the lintel's area without the black shape.
  xcompmgr >"$out/xcompmgr-real.log" 2>&1 &
  compositor=$!
  for _ in $(seq 50); do [[ -z $(shape_extents) ]] && break; sleep 0.1; done
  frames=$out/expansion-frames
  rm -rf "$frames" && mkdir -p "$frames"
  "$build/tests/x11_tool" capture "$frames" 16 2500 "$(($(lintel_x) + 400))" 10 20 10 &
  capture=$!
  sleep 0.3
  xdotool mousemove "$cx" 20
  sleep 1.1
  xdotool mousemove 1100 700
  wait "$capture" || true
  empty=$(grep -c ' empty$' "$frames/frames.txt" || true)
  total=$(wc -l <"$frames/frames.txt")
  check "with a compositor, $total screenshots at 16 ms through expansion and collapse show the lintel in each" \
    test "$total" -gt 100 -a "$empty" = 0
  kill "$compositor"
  wait "$compositor" 2>/dev/null || true
else
  failed "the real-use host is ready (see $out/real.err)"
fi
stop_real_host

# The focus once more under another window manager from Debian.
kill "$wm" && wait "$wm" 2>/dev/null || true
# No wallpaper: fluxbox would run a program for it and report its absence in a window.
mkdir -p "$HOME/.fluxbox" && echo 'background: none' >"$HOME/.fluxbox/overlay"
fluxbox >"$out/fluxbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
start_real_host
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  cx=$(($(lintel_x) + 410))
  xdotool mousemove 1100 700 mousemove "$cx" 20
  entered 1 || true
  xdotool click 1
  check "a click gives the lintel the keyboard focus (fluxbox)" active_is_lintel
  xdotool mousemove 1100 700
else
  failed "the real-use host is ready under fluxbox (see $out/real.err)"
fi
stop_real_host
kill "$wm" 2>/dev/null || true
for _ in $(seq 30); do kill -0 "$wm" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$wm" 2>/dev/null || true
wait "$wm" 2>/dev/null || true
openbox --sm-disable >>"$out/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
