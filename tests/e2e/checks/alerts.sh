# shellcheck shell=bash
# The lintel's alerts in the whole program: over fixture counters at 96 % memory the memory task
# shows its banner; a sample asked for from the settings window's page reaches the lintel and
# only it; and the lintel's timers keep time while a full-screen window hides it, where the
# hidden settings window's are slowed.
tool=$build/tests/x11_tool
procfs=$work/procfs
mkdir -p "$procfs/net"
printf 'cpu  100 0 100 800 0 0 0 0 0 0\n' >"$procfs/stat"
# 16 GiB in all, 4 % of it available.
printf 'MemTotal:       16777216 kB\nMemFree:          400000 kB\nMemAvailable:     671089 kB\n' >"$procfs/meminfo"
printf 'Inter-|   Receive\n face |bytes\n' >"$procfs/net/dev"
alerts_in=$work/alerts.in lintel_out=$out/alerts.out
mkfifo "$alerts_in"
env E2E_LINTEL=1 E2E_PROC_ROOT="$procfs" "$host" <"$alerts_in" >"$lintel_out" 2>"$out/alerts.err" &
alerts_host=$!
exec 3>"$alerts_in"
# How many 50 ms ticks a page's timers make in 2 s.
ticks="let k = 0; const t = setInterval(() => k++, 50); await new Promise(r => setTimeout(r, 2000));"\
" clearInterval(t); return n + ' ' + (k >= 20 ? 'on time' : 'slowed');"
if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  # The shape takes the banner's size once its spring has settled.
  ask '' "$until_shown const b = await until('[data-banner=\"alert\"][data-item^=\"ram-\"]');"\
" const size = () => { const s = document.querySelector('[data-shape]').getBoundingClientRect();"\
" return Math.round(s.width) + 'x' + Math.round(s.height); };"\
" for (let i = 0; i < 100 && size() !== '300x82'; i++) await new Promise(r => setTimeout(r, 50));"\
" return n + ' ' + (b ? b.querySelector('[data-hero]').textContent + ' ' + b.textContent.includes('15.4 GB of 16.0 GB in use')"\
" + ' ' + size() : 'none');"
  check "the memory banner at 96 %" answered "96% true 300x82"
  # Drawn whole only with a compositing manager; without one the window is cut to its rectangle.
  xcompmgr >"$out/alerts-xcompmgr.log" 2>&1 &
  compositor=$!
  sleep 1
  import -window root "$out/alerts-memory.png" && pass "screenshot in $out/alerts-memory.png"

  page "@open control-center"
  check "the settings window's page loads" wait_for 'E2E-LOADED control-center'
  ask @control-center "window.__seen = []; await window.__TIRVANE__.listen('alert-preview', e => window.__seen.push(e.payload));"\
" await window.__TIRVANE__.emitTo('main', 'alert-preview', { kind: 'network' }); return n + ' sent';"
  ask '' "$until_shown document.querySelector('[data-banner] [data-close]')?.click();"\
" const b = await until('[data-item^=\"sample-network-drop-\"]');"\
" return n + ' ' + (b ? b.querySelector('[data-glyph]').dataset.glyph : 'none');"
  check "a sample from the settings window shows in the lintel" answered wifi
  sleep 1
  import -window root "$out/alerts-sample.png" && pass "screenshot in $out/alerts-sample.png"
  kill "$compositor"
  wait "$compositor" 2>/dev/null || true
  ask @control-center "return n + ' ' + JSON.stringify(window.__seen);"
  check "the sample reaches only the lintel" answered "[]"

  # The settings window shows itself once its page is ready; minimised, it is hidden again.
  settings=$(xdotool search --onlyvisible --name '^Tirvane Settings$' | head -n 1)
  [[ -n $settings ]] && xdotool windowminimize --sync "$settings"
  "$tool" fullscreen >"$out/alerts-fullscreen.out" &
  fullscreen=$!
  for _ in $(seq 50); do [[ $(map_state) == IsUnMapped ]] && break; sleep 0.1; done
  ask '' "$ticks"
  check "hidden behind a full-screen window, the lintel's timers keep time" answered "on time"
  ask @control-center "$ticks"
  check "the hidden settings window's are slowed" answered slowed
  kill "$fullscreen"
  wait "$fullscreen" 2>/dev/null || true
else
  failed "the alerts host is ready (see $out/alerts.err)"
fi
exec 3>&-
kill "$alerts_host" 2>/dev/null || true
wait "$alerts_host" 2>/dev/null || true
