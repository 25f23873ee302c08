# shellcheck shell=bash
# The control centre: opened by a second launch, by two requests at once, afresh after a close
# and by a right click on the lintel; each time placed at the top centre, shown once its page
# is ready, and focused.
cc_in=$work/cc.in lintel_out=$out/control-center.out
mkfifo "$cc_in"
env E2E_LINTEL=1 "$host" <"$cc_in" >"$lintel_out" 2>"$out/control-center.err" &
cc_host=$!
exec 3>"$cc_in"
settings_windows() { xdotool search --onlyvisible --name '^Tirvane Settings$' 2>/dev/null || true; }
# The mapped control-centre window, once there is one.
settings_window() {
  for _ in $(seq 100); do
    local w; w=$(settings_windows)
    [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
settings_gone() { for _ in $(seq 50); do [[ -z $(settings_windows) ]] && return 0; sleep 0.1; done; return 1; }
corner() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {print x "," $4}'; }
focused_is() { for _ in $(seq 50); do [[ $(xdotool getwindowfocus) == "$1" ]] && return 0; sleep 0.1; done; return 1; }
# Each control-centre page that loaded, with its web view hardened.
loads() { count 'E2E-SWITCHES control-center {"dev_tools":false,"menus":false,"keys":false}'; }
close_it() {
  page "@control-center await window.__TIRVANE__.invoke('close_control_center'); return 'closed';"
  settings_gone
}
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  check "a second launch hands over and exits 0" timeout 20 "$tirvane"
  if first=$(settings_window); then
    pass "a second launch maps the control centre"
    # 1280 × 800 at scale 1 with 680 × 500: centred, 215 pixels down.
    check "the control centre stands at the top centre" test "$(corner "$first")" = "300,215"
    check "the control centre has the focus" focused_is "$first"
    check "its page is hardened too" test "$(loads)" = 1
    sleep 0.5
    import -window root "$out/control-center.png" && pass "screenshot in $out/control-center.png"
  else
    failed "a second launch maps the control centre"
  fi
  check "the page said it was ready within the grace period" \
    test "$(grep -c 'never signalled ready' "$lintel_out")" = 0

  check "its page's close button closes it" close_it
  # The second may find the window built and show it at once, still at its centred default.
  page "const t = window.__TIRVANE__; await Promise.all([t.invoke('open_control_center'), t.invoke('open_control_center')]); return 'opened twice';"
  wait_for 'E2E-REPLY "opened twice"'
  fresh=$(settings_window || true)
  # Past the grace period, so a second window would be shown by now.
  sleep 2.5
  check "two opens at once give one window" test "$(settings_windows | wc -l),$(loads)" = "1,2"
  check "after a close, open builds a fresh window" test -n "$fresh" -a "$fresh" != "${first:-}"

  close_it
  pointer_to_pill
  wait_for 'E2E-EVENT lintel-enter'
  xdotool click 3
  if third=$(settings_window); then
    pass "a right click on the lintel opens the control centre"
    check "one window, with the third page" test "$(settings_windows | wc -l),$(loads)" = "1,3"
    check "placed at the top centre once its page is ready" test "$(corner "$third")" = "300,215"
  else
    failed "a right click on the lintel opens the control centre"
  fi
  xdotool mousemove_relative -- 0 680
else
  failed "the control-centre host is ready (see $out/control-center.err)"
fi
exec 3>&-
kill "$cc_host" 2>/dev/null || true
wait "$cc_host" 2>/dev/null || true
