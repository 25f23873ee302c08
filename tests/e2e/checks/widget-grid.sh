# shellcheck shell=bash
# The widget grid in the real program: the pointer opens the lintel, the navigation shows a page
# holding the system card and an empty slot, the card shows the machine's own figures (its
# processor load rises while the test keeps every core busy), the divider drags and resets, and
# the empty slot's placeholder opens the settings window. The host has a page record of its own.
start_lintel_host grid
# Runs the body of an async function in the lintel page and prints the text it returns (named
# apart from the session's own ask, which later scenarios use);
# numbered, so that an earlier reply does not count. The count is kept in a file, since the
# callers run in subshells.
echo 0 >"$work/asks"
grid_ask() {
  local n line
  n=$(($(cat "$work/asks") + 1))
  echo "$n" >"$work/asks"
  # The host runs each line as a script of its own.
  page "return 'ask-$n:' + await (async () => { ${1//$'\n'/ } })();"
  for _ in $(seq 100); do
    if line=$(grep -m 1 "^E2E-REPLY \"ask-$n:" "$lintel_out"); then
      sed -E 's/^E2E-REPLY "ask-[0-9]+:(.*)"$/\1/' <<<"$line"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# The centre of the first element matching a selector, as screen offsets from the pointer.
pointer_x=1100 pointer_y=700
move_to() {
  local at x y
  at=$(grid_ask "const r = document.querySelector('$1')?.getBoundingClientRect();
    return r ? Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2) : 'none';")
  if [[ $at == none || -z $at ]]; then
    failed "the page shows $1 to point at"
    return 1
  fi
  read -r x y <<<"$at"
  x=$(($(lintel_x) + x))
  # Relative moves are real motion, which the hover follows; absolute ones are warps.
  xdotool mousemove_relative -- $((x - pointer_x)) $((y - pointer_y))
  pointer_x=$x pointer_y=$y
}
cpu() { grid_ask "return document.querySelector('[data-widget=system] [data-bar=CPU] [data-value]')?.textContent ?? 'none';" | tr -d '%'; }
ram() { grid_ask "return document.querySelector('[data-widget=system] [data-bar=RAM] [data-value]')?.textContent ?? 'none';" | tr -d '%'; }
widths() { grid_ask "return JSON.stringify(JSON.parse(localStorage.getItem('tirvane-widget-store')).state.pages[0].slotConfig.slotWidths ?? null);"; }
first_slot() { grid_ask "return Math.round(document.querySelector('[data-slot=\"0\"]').getBoundingClientRect().width);"; }

if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  xdotool mousemove 1100 700
  grid_ask "$(reload_with "localStorage.setItem('tirvane-widget-store', JSON.stringify({ version: 10, state: { currentPage: 0,
    pages: [{ id: 'page-1', slotConfig: { slotCount: 2, slots: [{ widgetId: 'system' }, { widgetId: null }] } }] } }));") return 'stored';" >/dev/null
  sleep 1
  check "the page comes back collapsed with the stored page" settled "collapsed 116x36"
  # Onto the collapsed pill: the music panel opens; then the page's button.
  xdotool mousemove_relative -- $(($(lintel_x) + 410 - pointer_x)) $((20 - pointer_y))
  pointer_x=$(($(lintel_x) + 410)) pointer_y=20
  settled "expanded 560x148" || true
  move_to '[aria-label="Page 1"]' && xdotool click 1
  check "the navigation shows the widget page of two slots" settled "expanded 487x210"
  # Well inside the narrower panel.
  move_to '[data-widget-grid]' || true

  for _ in $(seq 50); do [[ $(cpu) =~ ^[0-9]+$ ]] && [[ $(ram) != 0 ]] && break; sleep 0.2; done
  used=$(awk '/^MemTotal:/ {t = $2} /^MemAvailable:/ {a = $2} END {printf "%d", 100 * (t - a) / t}' /proc/meminfo)
  check "the system card shows this machine's memory use (${used}%)" \
    awk -v shown="$(ram)" -v used="$used" 'BEGIN { d = shown - used; exit !(shown ~ /^[0-9]+$/ && d * d <= 25) }'
  idle=100
  for _ in 1 2 3; do sleep 2; c=$(cpu); [[ $c =~ ^[0-9]+$ ]] && ((c < idle)) && idle=$c; done
  # Every core busy, at the lowest priority, so that other work on the machine barely notices.
  burners=()
  for _ in $(seq "$(nproc)"); do nice -n 19 timeout 10 sh -c 'while :; do :; done' & burners+=($!); done
  busy=0
  for _ in 1 2 3; do sleep 2; c=$(cpu); [[ $c =~ ^[0-9]+$ ]] && ((c > busy)) && busy=$c; done
  kill "${burners[@]}" 2>/dev/null || true
  wait "${burners[@]}" 2>/dev/null || true
  check "the processor load rises while every core is busy (${idle}% → ${busy}%)" \
    test $((busy >= idle + 10 || busy >= 90)) -eq 1
  # Through a compositing manager: without one, a capture of the alpha window misses whatever
  # was not drawn again lately.
  xcompmgr >"$out/grid-xcompmgr.log" 2>&1 &
  compositor=$!
  sleep 1.5
  import -window root "$out/widget-grid.png" && pass "screenshot in $out/widget-grid.png"
  kill "$compositor"
  wait "$compositor" 2>/dev/null || true

  before=$(first_slot)
  move_to '[data-divider]' || true
  xdotool mousedown 1
  for _ in $(seq 6); do xdotool mousemove_relative -- -20 0; sleep 0.05; done
  xdotool mouseup 1
  pointer_x=$((pointer_x - 120))
  sleep 0.3
  check "a drag moves the divider (slot ${before} → $(first_slot) px) and stores the widths on release" \
    awk -v w="$(widths)" 'BEGIN { exit !(match(w, /^\[0\.[0-9]+,0\.[0-9]+\]$/) && substr(w, 2) + 0 < 0.4) }'
  move_to '[data-divider]' && xdotool click --repeat 2 --delay 80 1
  sleep 0.3
  check "a double click on the divider gives both slots half" test "$(widths)" = "[0.5,0.5]"

  move_to '[data-placeholder]' && xdotool click 1
  settings=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tirvane Settings$' 2>/dev/null | head -n 1) || true
  check "the empty slot's placeholder opens the settings window" test -n "$settings"
  # Leave the page's record as the other scenarios found it.
  grid_ask "localStorage.removeItem('tirvane-widget-store'); return 'cleared';" >/dev/null
else
  failed "the widget grid host is ready (see $out/grid.err)"
fi
stop_lintel_host
