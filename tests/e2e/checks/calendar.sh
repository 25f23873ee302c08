# shellcheck shell=bash
# The calendar in the real program and its web view: an iCal feed served by a fake server on
# 127.0.0.1, reached under a test name pinned through the test host, downloaded by the core and
# parsed by the page (a zoned time, a long-running series with a moved and a cancelled
# occurrence, a folded and escaped title, a nested alarm), shown in the calendar widget in this
# session's own zone.
calendar_checks() {
  local feed_dir=$work/feed port server today tomorrow
  mkdir -p "$feed_dir"
  export TZ=America/New_York
  today=$(date +%Y%m%d) tomorrow=$(date -d tomorrow +%Y%m%d)
  printf '%s\r\n' 'BEGIN:VCALENDAR' 'VERSION:2.0' \
    'BEGIN:VEVENT' 'UID:offsite' "DTSTART;VALUE=DATE:$today" 'SUMMARY:Team offsite' 'END:VEVENT' \
    'BEGIN:VEVENT' 'UID:planning' "DTSTART;TZID=Europe/Berlin:${today}T150000" \
    "DTEND;TZID=\"W. Europe Standard Time\":${today}T160000" 'SUMMARY:Planning' 'END:VEVENT' \
    'BEGIN:VEVENT' 'UID:standup' 'DTSTART;TZID=America/New_York:20200106T093000' 'DURATION:PT15M' \
    'RRULE:FREQ=DAILY' 'BEGIN:VALARM' 'ACTION:EMAIL' 'SUMMARY:Reminder mail' 'END:VALARM' \
    'SUMMARY:Standup' 'END:VEVENT' \
    'BEGIN:VEVENT' 'UID:standup' "RECURRENCE-ID;TZID=America/New_York:${today}T093000" \
    "DTSTART;TZID=America/New_York:${today}T110000" "DTEND;TZID=America/New_York:${today}T111500" \
    'SUMMARY:Standup (moved)' 'END:VEVENT' \
    'BEGIN:VEVENT' 'UID:standup' "RECURRENCE-ID;TZID=America/New_York:${tomorrow}T093000" \
    "DTSTART;TZID=America/New_York:${tomorrow}T093000" 'STATUS:CANCELLED' 'END:VEVENT' \
    'BEGIN:VEVENT' 'UID:review' "DTSTART:${today}T210000Z" "DTEND:${today}T220000Z" \
    'SUMMARY:Review\, part' '  2' 'END:VEVENT' \
    'END:VCALENDAR' >"$feed_dir/cal.ics"
  python3 -u -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1])
server.serve_forever()' "$feed_dir" >"$work/feed.port" 2>"$out/calendar-feed.log" &
  server=$!
  for _ in $(seq 50); do port=$(head -n 1 "$work/feed.port"); [[ -n $port ]] && break; sleep 0.1; done
  export E2E_ICAL_PIN="feed.test:$port:127.0.0.1:$port"
  start_lintel_host calendar
  unset E2E_ICAL_PIN

  # Runs the body of an async function in the lintel page; its text answer in $reply.
  local n=0 reply=
  run_page() {
    n=$((n + 1))
    page "return 'cal-$n:' + await (async () => { ${1//$'\n'/ } })();"
    reply=
    for _ in $(seq 150); do
      reply=$(grep -m 1 "^E2E-REPLY \"cal-$n:" "$lintel_out" | sed -E 's/^E2E-REPLY "cal-[0-9]+:(.*)"$/\1/') && [[ -n $reply ]] && return 0
      sleep 0.1
    done
    return 1
  }
  items() {
    run_page "for (let i = 0; i < 100 && document.querySelectorAll('[data-widget=calendar] [data-items] li').length < 4; i++)
        await new Promise(r => setTimeout(r, 100));
      return [...document.querySelectorAll('[data-widget=calendar] [data-items] li')]
        .map(li => li.querySelector('[data-title]').textContent + ' @ ' + li.querySelector('[data-time]').textContent).join(' | ');"
  }

  if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
    xdotool mousemove 1100 700
    run_page "localStorage.setItem('tirvane-widget-store', JSON.stringify({ version: 10, state: { currentPage: 0,
        pages: [{ id: 'page-1', slotConfig: { slotCount: 1, slots: [{ widgetId: 'calendar' }] } }] } }));
      localStorage.setItem('tirvane-calendar', JSON.stringify({ version: 0, state: { selectedDate: '${today:0:4}-${today:4:2}-${today:6:2}',
        sources: [{ id: 'feed-1', name: 'Work', url: 'http://feed.test:$port/cal.ics', color: '#22C55E', enabled: true }], status: {} } }));
      setTimeout(() => location.reload(), 100); return 'stored';" >/dev/null
    sleep 1.5
    wait_for 'E2E-READY true' || true
    settled "collapsed 116x36" || true
    pointer_to_pill
    settled "expanded 560x148" || true
    run_page "const b = [...document.querySelectorAll('button')].find(b => b.getAttribute('aria-label') === 'Page 1');
      b?.click(); return b ? 'clicked' : 'none';" >/dev/null
    local day=${today:0:4}-${today:4:2}-${today:6:2}
    here_at() { date -d "$1" '+%-I:%M %p'; }
    items
    check "the feed's events of today in this zone: all-day first, zoned, moved, folded (${reply})" \
      test "$reply" = "Team offsite @ All day | Planning @ $(here_at "TZ=\"Europe/Berlin\" $day 15:00") – $(here_at "TZ=\"Europe/Berlin\" $day 16:00") | Standup (moved) @ 11:00 AM – 11:15 AM | Review, part 2 @ $(here_at "$day 21:00 UTC") – $(here_at "$day 22:00 UTC")"
    run_page "return JSON.stringify(JSON.parse(localStorage.getItem('tirvane-calendar')).state.status['feed-1'] ?? null);"
    check "the feed's status records its events (${reply})" grep -q '\\"ok\\":true' <<<"$reply"
    run_page "const find = () => document.querySelector('[data-widget=calendar] [data-day=\"$(date -d tomorrow +%Y-%m-%d)\"]');
      if (!find()) { document.querySelector('[data-widget=calendar] [aria-label=\"Next month\"]').click(); await new Promise(r => setTimeout(r, 200)); }
      const cell = find();
      if (!cell) return 'no cell';
      cell.click(); await new Promise(r => setTimeout(r, 300));
      return [...document.querySelectorAll('[data-widget=calendar] [data-items] [data-title]')].map(t => t.textContent).join(' | ') || 'nothing';"
    check "tomorrow's occurrence, cancelled by its override, is not listed (${reply})" test "$reply" = "nothing"
    run_page "const back = () => document.querySelector('[data-widget=calendar] [data-day=\"$day\"]');
      if (!back()) { document.querySelector('[data-widget=calendar] [aria-label=\"Previous month\"]').click(); await new Promise(r => setTimeout(r, 200)); }
      back()?.click(); return 'back';" >/dev/null
    xcompmgr >"$out/calendar-xcompmgr.log" 2>&1 &
    local compositor=$!
    sleep 1.5
    import -window root "$out/calendar.png" && pass "screenshot in $out/calendar.png"
    kill "$compositor"
    wait "$compositor" 2>/dev/null || true
    run_page "localStorage.removeItem('tirvane-widget-store'); localStorage.removeItem('tirvane-calendar'); return 'cleared';" >/dev/null
  else
    failed "the calendar host is ready (see $out/calendar.err)"
  fi
  stop_lintel_host
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  unset TZ
}
calendar_checks
