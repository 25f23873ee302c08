# shellcheck shell=bash
# Google Calendar in the whole program, against a stand-in for Google: the Sign in button of the
# settings window opens the desktop's browser (a command-line one here, the default http
# handler), which comes back to the sign-in's loopback listener; the section then shows the
# account and its calendar; the first sync's "gcal-synced" reaches the lintel with the events,
# the calendar widget lists them, the collapsed row shows the one starting soon, and the Sign out
# button forgets the account.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$XDG_DATA_HOME/applications/e2e-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=E2E browser
Exec=curl -s -L -m 20 -o $work/browser-page.html %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
# A zone in which it is about noon now, so that the fake's events of the coming hour are today's.
google_offset=$((12 - 10#$(date -u +%H)))
if ((google_offset >= 0)); then export TZ=Etc/GMT-$google_offset; else export TZ=Etc/GMT+$((-google_offset)); fi
python3 "$here/fake_google.py" >"$out/google.log" 2>&1 &
google=$!
for _ in $(seq 50); do [[ -s $out/google.log ]] && break; sleep 0.1; done
google_in=$work/google.in lintel_out=$out/google-calendar.out
mkfifo "$google_in"
env E2E_LINTEL=1 E2E_GOOGLE_BASE="http://127.0.0.1:$(head -n 1 "$out/google.log")" "$host" \
  <"$google_in" >"$lintel_out" 2>"$out/google-calendar.err" &
google_host=$!
exec 3>"$google_in"
if wait_for 'E2E-READY true'; then
  ask '' "window.__synced = new Promise(r => window.__TIRVANE__.listen('gcal-synced', e => r(e.payload)));"\
" return n + ' listening';"
  page "@open control-center"
  check "the settings window's page loads" wait_for 'E2E-LOADED control-center'
  # Presses the settings window's button of that text once it is shown.
  press="const press = async (text) => { for (let i = 0; i < 200; i++) {"\
" const b = [...document.querySelectorAll('button')].find(b => b.textContent.trim() === text);"\
" if (b) return b.click(), true; await new Promise(r => setTimeout(r, 50)); } return false; };"
  ask @control-center "$until_shown $press"\
" await until('.cc-pane-item'); [...document.querySelectorAll('.cc-pane-item')].find(b => b.textContent === 'Integrations').click();"\
" const pressed = await press('Sign in'); const calendar = await until('[aria-label=\"E2E calendar\"]');"\
" return n + ' ' + pressed + ' ' + document.body.textContent.includes('e2e@example.com') + ' ' + calendar?.getAttribute('aria-checked');"
  check "the settings window's Sign in shows the account and its calendar, chosen" answered 'true true true'
  ask @control-center "const s = await window.__TIRVANE__.invoke('gcal_status');"\
" return n + ' ' + s.signedIn + ' ' + s.email + ' ' + s.calendars.map(c => c.id + ':' + c.selected).join();"
  check "the core holds that sign-in" answered 'true e2e@example.com e2e@example.com:true'
  check "the browser was shown the signed-in page" grep -q "You're signed in" "$work/browser-page.html"
  ask '' "const o = await Promise.race([window.__synced, new Promise(r => setTimeout(() => r(null), 15000))]);"\
" return n + ' ' + (o ? o.ok + ' ' + o.result.events.map(e => [e.title, e.allDay, e.rsvp ?? '-', e.meetUrl ?? '-'].join(':')).sort().join() : 'none');"
  check "the first sync reaches the lintel ($answer)" answered \
    'true Design review:false:needsAction:-,Offsite:true:-:-,Stand-up:false:-:https://meet.google.com/abc-defg-hij'
  ask '' "const r = await window.__TIRVANE__.invoke('gcal_last_result'); return n + ' ' + r.events.length;"
  check "the last result holds the events" answered 3
  # The calendar widget alone on the first page; the page reloads and takes the last result.
  # "Up next" announces events 5 minutes ahead, not 60: its alerts would take the collapsed row's
  # place whenever its minute's check fell within these checks.
  xdotool mousemove 1100 700
  ask_origin
  loaded=$answer
  ask '' "$(reload_with "localStorage.setItem('tirvane-widget-store', JSON.stringify({ version: 10, state: { currentPage: 0,"\
" pages: [{ id: 'page-1', slotConfig: { slotCount: 1, slots: [{ widgetId: 'calendar' }] } }] } }));"\
" $(edit_settings 's.calendarNotifyBefore = 5')") return n + ' stored';"
  wait_for_reload "$loaded" || true
  ask '' "$until_shown const pill = await until('[data-left=event]'); return n + ' ' + (pill?.textContent ?? 'none');"
  check "the collapsed row shows the stand-up starting soon ($answer)" grep -Eqx 'Stand-up · (9|10)m' <<<"$answer"
  if lwid=$(find_lintel); then
    pointer_to_pill
    settled "expanded 560x148" || true
    ask '' "const b = [...document.querySelectorAll('button')].find(b => b.getAttribute('aria-label') === 'Page 1');"\
" b?.click(); return n + ' ' + (b ? 'clicked' : 'none');"
    ask '' "const rows = () => document.querySelectorAll('[data-widget=calendar] [data-items] li');"\
" for (let i = 0; i < 100 && rows().length < 3; i++) await new Promise(r => setTimeout(r, 100));"\
" return n + ' ' + [...rows()].map(li => li.querySelector('[data-title]').textContent"\
" + (li.querySelector('[data-badge]') ? ' [' + li.querySelector('[data-badge]').textContent + ']' : '')"\
" + ' @ ' + li.querySelector('[data-time]').textContent + (li.querySelector('[data-join]') ? ' [Join]' : '')).join(' | ');"
    time_re='[0-9]{1,2}:[0-9]{2} [AP]M – [0-9]{1,2}:[0-9]{2} [AP]M'
    check "the calendar widget lists the all-day event, the stand-up to join and the invite ($answer)" \
      grep -Eqx "Offsite @ All day \| Stand-up @ $time_re \[Join\] \| Design review \[Invited\] @ $time_re" <<<"$answer"
    import -window root "$out/google-calendar.png" && pass "screenshot in $out/google-calendar.png"
    xdotool mousemove 1100 700
  else
    failed "the lintel window is found"
  fi
  ask '' "localStorage.removeItem('tirvane-widget-store'); $(edit_settings 'delete s.calendarNotifyBefore')"\
" return n + ' cleared';"
  ask @control-center "$until_shown $press const pressed = await press('Sign out');"\
" for (let i = 0; i < 200 && !document.body.textContent.includes('Sign in with Google'); i++)"\
" await new Promise(r => setTimeout(r, 50));"\
" const s = await window.__TIRVANE__.invoke('gcal_status');"\
" return n + ' ' + pressed + ' ' + document.body.textContent.includes('Sign in with Google') + ' ' + s.signedIn;"
  check "the settings window's Sign out forgets the account" answered 'true true false'
  check "and the grant was revoked" grep -q "POST /revoke" "$out/google.log"
  check "nothing of the sign-in is left on disk" test ! -e "$XDG_DATA_HOME/com.tirvane.app/google-calendar.bin"
else
  failed "the calendar host is ready (see $out/google-calendar.err)"
fi
exec 3>&-
kill "$google_host" "$google" 2>/dev/null || true
wait "$google_host" "$google" 2>/dev/null || true
unset TZ
