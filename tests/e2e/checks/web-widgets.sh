# shellcheck shell=bash
# The web-service widgets in the real program: the weather widget, pointed at a stand-in for the
# forecast service on 127.0.0.1, shows its forecast; the webcam widget previews the web engine's
# mock camera, and its page gets no microphone. The host has a page record of its own.
start_lintel_host webwidgets
python3 "$here/forecast_server.py" >"$work/forecast.port" 2>"$out/forecast.log" &
forecast=$!
echo 0 >"$work/ww-asks"
ww_ask() {
  local n line
  n=$(($(cat "$work/ww-asks") + 1))
  echo "$n" >"$work/ww-asks"
  page "return 'ww-$n:' + await (async () => { ${1//$'\n'/ } })();"
  for _ in $(seq 150); do
    if line=$(grep -m 1 "^E2E-REPLY \"ww-$n:" "$lintel_out"); then
      sed -E 's/^E2E-REPLY "ww-[0-9]+:(.*)"$/\1/' <<<"$line"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
ww_x=1100 ww_y=700
ww_move_to() {
  local at x y
  at=$(ww_ask "const r = document.querySelector('$1')?.getBoundingClientRect();
    return r ? Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2) : 'none';")
  [[ $at == none || -z $at ]] && return 1
  read -r x y <<<"$at"
  x=$(($(lintel_x) + x))
  xdotool mousemove_relative -- $((x - ww_x)) $((y - ww_y))
  ww_x=$x ww_y=$y
}
# Polls a page expression until it gives `want` (up to 15 s); prints what it last gave.
ww_until() {
  local want=$1 expr=$2 got=
  for _ in $(seq 30); do
    got=$(ww_ask "return String($expr);")
    [[ $got == "$want" ]] && break
    sleep 0.5
  done
  echo "$got"
}

for _ in $(seq 50); do [[ -s $work/forecast.port ]] && break; sleep 0.1; done
port=$(head -n 1 "$work/forecast.port")
if wait_for 'E2E-READY true' && lwid=$(find_lintel) && [[ -n $port ]]; then
  xdotool mousemove 1100 700
  ww_ask "$(reload_with "localStorage.setItem('tirvane-test-services', JSON.stringify({ openMeteo: 'http://127.0.0.1:$port' }));
    localStorage.setItem('tirvane-settings', JSON.stringify({ version: 1, state: { weatherLat: 52.52, weatherLon: 13.41, weatherCity: 'Berlin' } }));
    localStorage.setItem('tirvane-widget-store', JSON.stringify({ version: 10, state: { currentPage: 0,
      pages: [{ id: 'page-1', slotConfig: { slotCount: 2, slots: [{ widgetId: 'weather' }, { widgetId: 'webcam' }] } }] } }));") return 'stored';" >/dev/null
  sleep 1.5
  settled "collapsed 116x36" || true
  xdotool mousemove_relative -- $(($(lintel_x) + 410 - ww_x)) $((20 - ww_y))
  ww_x=$(($(lintel_x) + 410)) ww_y=20
  settled "expanded 560x148" || true
  ww_move_to '[aria-label="Page 1"]' && xdotool click 1
  settled "expanded 487x210" || true
  ww_move_to '[data-widget-grid]'

  label=$(ww_until "Partly cloudy" "document.querySelector('[data-widget=weather] [data-label]')?.textContent ?? 'none'")
  days=$(ww_ask "return Array.from(document.querySelectorAll('[data-widget=weather] [data-forecast] > div'), d => d.textContent).join(' ');")
  check "the weather widget shows the stand-in's forecast (${label}; ${days})" \
    test "$label $days" = "Partly cloudy FRI24°12 SAT26°13 SUN18°9 MON4°-1 TUE15°8"
  check "the widget asked the forecast once, its keys in order" \
    test "$(grep -c '^REQUEST ok /v1/forecast?latitude=52.52&longitude=13.41&' "$out/forecast.log")" -eq 1 -a \
    "$(grep -c '^REQUEST' "$out/forecast.log")" -eq 1

  ww_move_to '[aria-label="Start camera preview"]' && xdotool click 1
  size=$(ww_until "live" "(() => { const v = document.querySelector('[data-widget=webcam] video');
    return v && v.videoWidth > 0 && v.srcObject?.getVideoTracks()[0]?.readyState === 'live' ? 'live' : 'none'; })()")
  check "the webcam widget previews the mock camera" test "$size" = live
  audio=$(ww_ask "try { (await navigator.mediaDevices.getUserMedia({ audio: true })).getTracks().forEach(t => t.stop());
    return 'granted'; } catch (e) { return e.name; }")
  check "the page is refused a microphone ($audio)" test "$audio" = NotAllowedError
  ww_move_to '[data-widget=webcam]'
  xcompmgr >"$out/webwidgets-xcompmgr.log" 2>&1 &
  compositor=$!
  sleep 1.5
  import -window root "$out/web-widgets.png" && pass "screenshot in $out/web-widgets.png"
  kill "$compositor"
  wait "$compositor" 2>/dev/null || true
  ww_ask "localStorage.removeItem('tirvane-widget-store'); localStorage.removeItem('tirvane-test-services');
    localStorage.removeItem('tirvane-settings'); return 'cleared';" >/dev/null
else
  failed "the web widgets host is ready with its forecast stand-in (see $out/webwidgets.err)"
fi
kill "$forecast" 2>/dev/null || true
wait "$forecast" 2>/dev/null || true
stop_lintel_host
