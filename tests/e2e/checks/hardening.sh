# shellcheck shell=bash
# The lintel's web view: the inspector, the browser's menu and its keys are off, while the page
# keeps its own keys, its own right click and its Ctrl+R reload.
hard_in=$work/hardening.in lintel_out=$out/hardening.out
mkfifo "$hard_in"
env E2E_LINTEL=1 "$host" <"$hard_in" >"$lintel_out" 2>"$out/hardening.err" &
hard_host=$!
exec 3>"$hard_in"
# Our mapped pop-up menus: a GTK menu is a top-level window of this type (with the menu left on,
# a right click that the page lets through maps one).
popup_menus() {
  for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' &&
      xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU &&
      echo "$w"
  done
  return 0
}
seen=0
# What the page has seen so far, numbered, so that an earlier reply does not count.
page_saw() {
  seen=$((seen + 1))
  page "return 'seen $seen: ' + window.__seen.join(' ');"
  wait_for "E2E-REPLY \"seen $seen: $1\""
}
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  check "the lintel's web view has no inspector, default menu or browser keys" \
    grep -qx 'E2E-SWITCHES main {"dev_tools":false,"menus":false,"keys":false}' "$lintel_out"
  # The page records the keys it gets and every right click; the right click then goes no
  # further in the page, so that the browser's own menu would be the only answer to it.
  page "window.__seen = []; addEventListener('keydown', e => { if (!['Control', 'Shift'].includes(e.key)) __seen.push(e.key); }, true); addEventListener('contextmenu', e => { __seen.push('contextmenu'); e.stopImmediatePropagation(); }, true); return 'armed';"
  wait_for 'E2E-REPLY "armed"'
  # The lintel does not take the focus by itself.
  xdotool windowfocus --sync "$lwid"
  xdotool key a ctrl+shift+i F12 ctrl+p ctrl+f ctrl+g ctrl+plus ctrl+minus ctrl+0 b
  check "the inspector, print, find and zoom keys never reach the page; others do" page_saw "a b"
  check "no inspector opens" test -z "$(xdotool search --name 'Inspector' 2>/dev/null)"
  pointer_to_pill
  wait_for 'E2E-EVENT lintel-enter'
  xdotool click 3
  check "a right click reaches the page" page_saw "a b contextmenu"
  sleep 0.5
  check "and opens no default menu" test -z "$(popup_menus)"
  xdotool mousemove_relative -- 0 680
  xdotool windowfocus --sync "$lwid" key ctrl+r
  for _ in $(seq 100); do [[ $(count 'E2E-SWITCHES main {"dev_tools":false,"menus":false,"keys":false}') == 2 ]] && break; sleep 0.1; done
  check "the page's own Ctrl+R reloads it" \
    test "$(count 'E2E-SWITCHES main {"dev_tools":false,"menus":false,"keys":false}')" = 2
else
  failed "the hardening host is ready (see $out/hardening.err)"
fi
exec 3>&-
kill "$hard_host" 2>/dev/null || true
wait "$hard_host" 2>/dev/null || true
