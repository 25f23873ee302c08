# shellcheck shell=bash
# The calendar in the real program and its web view: an iCal feed served by a fake server on
# 127.0.0.1, reached under a test name pinned through the test host, downloaded by the core and
# parsed by the page (a zoned time, a long-running series with a moved and a cancelled
# occurrence, a folded and escaped title, a nested alarm), shown in the calendar widget in this
# session's own zone; then every feed of the parser's fixture table, each read by the page with
# the whole program's clock set to the fixture's own "now".

# Serves the files of a folder on 127.0.0.1 as the fake feed server; its port in $port, its
# process in $server.
serve_feeds() {
  python3 -u -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1])
server.serve_forever()' "$1" >"$work/$2.port" 2>"$out/$2.log" &
  server=$!
  port=
  for _ in $(seq 50); do port=$(head -n 1 "$work/$2.port"); [[ -n $port ]] && break; sleep 0.1; done
}

# Runs the body of an async function in the lintel page; its text answer in $reply.
cal_runs=0 reply=
run_page() {
  cal_runs=$((cal_runs + 1))
  page "return 'cal-$cal_runs:' + await (async () => { ${1//$'\n'/ } })();"
  reply=
  for _ in $(seq 150); do
    reply=$(grep -m 1 "^E2E-REPLY \"cal-$cal_runs:" "$lintel_out" | sed -E 's/^E2E-REPLY "cal-[0-9]+:(.*)"$/\1/') && [[ -n $reply ]] && return 0
    sleep 0.1
  done
  return 1
}

# Stores a page holding only the calendar widget and the given "tirvane-calendar" state, reloads
# the lintel and opens that page under the pointer. "Up next" announces an event only as it
# starts: its alert, due at any minute's check within an hour of a feed's event, would keep the
# lintel from opening.
show_calendar_widget() {
  xdotool mousemove 1100 700
  ask_origin
  local loaded=$answer
  run_page "$(reload_with "localStorage.setItem('tirvane-widget-store', JSON.stringify({ version: 10, state: { currentPage: 0,
      pages: [{ id: 'page-1', slotConfig: { slotCount: 1, slots: [{ widgetId: 'calendar' }] } }] } }));
    localStorage.setItem('tirvane-calendar', JSON.stringify({ version: 0, state: $1 }));
    $(edit_settings 's.calendarNotifyBefore = 0')") return 'stored';" >/dev/null
  wait_for_reload "$loaded" || true
  settled "collapsed 116x36" || true
  pointer_to_pill
  settled "expanded 560x148" || true
  run_page "const b = [...document.querySelectorAll('button')].find(b => b.getAttribute('aria-label') === 'Page 1');
    b?.click(); return b ? 'clicked' : 'none';" >/dev/null
}

end_calendar_host() {
  stop_lintel_host
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  unset TZ
}

calendar_checks() {
  local feed_dir=$work/feed today tomorrow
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
  serve_feeds "$feed_dir" calendar-feed
  export E2E_ICAL_PIN="feed.test:$port:127.0.0.1:$port"
  start_lintel_host calendar
  unset E2E_ICAL_PIN

  items() {
    run_page "for (let i = 0; i < 100 && document.querySelectorAll('[data-widget=calendar] [data-items] li').length < 4; i++)
        await new Promise(r => setTimeout(r, 100));
      return [...document.querySelectorAll('[data-widget=calendar] [data-items] li')]
        .map(li => li.querySelector('[data-title]').textContent + ' @ ' + li.querySelector('[data-time]').textContent).join(' | ');"
  }

  if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
    show_calendar_widget "{ selectedDate: '${today:0:4}-${today:4:2}-${today:6:2}',
      sources: [{ id: 'feed-1', name: 'Work', url: 'http://feed.test:$port/cal.ics', color: '#22C55E', enabled: true }], status: {} }"
    local day=${today:0:4}-${today:4:2}-${today:6:2}
    here_at() { date -d "$1" '+%-I:%M %p'; }
    items || true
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
    run_page "localStorage.removeItem('tirvane-widget-store'); localStorage.removeItem('tirvane-calendar');
      $(edit_settings 'delete s.calendarNotifyBefore') return 'cleared';" >/dev/null
  else
    failed "the calendar host is ready (see $out/calendar.err)"
  fi
  end_calendar_host
}

# One fixture through the lintel page, given id and url (its feed), at (its clock, in seconds)
# and last (the last start both windows hold). Once the page's clock has come to the fixture's,
# the feed alone is stored and announced as the settings window's write is (alone, so that no
# day lists more than the widget shows); then the page's reading, from the widget: the starts,
# as local ISO times, of the events listed on each marked day from yesterday to the last day of
# both windows.
read -r -d '' fixture_days <<'JS' || true
const tick = (ms) => new Promise(r => setTimeout(r, ms));
const settle = async (done) => {
  for (let i = 0; i < 10 && !done(); i++) await null;
  for (let i = 0; i < 100 && !done(); i++) await tick(0);
};
for (let i = 0; i < 100 && Math.abs(Date.now() / 1000 - at) > 60; i++) await tick(50);
const text = JSON.stringify({ version: 0, state: { selectedDate: last.slice(0, 10), status: {},
  sources: [{ id, name: 'Fixture', url, color: '#22C55E', enabled: true }] } });
localStorage.setItem('tirvane-calendar', text);
window.dispatchEvent(new StorageEvent('storage', { key: 'tirvane-calendar', newValue: text, storageArea: localStorage }));
const status = () => JSON.parse(localStorage.getItem('tirvane-calendar') ?? '{}').state?.status?.[id];
for (let i = 0; i < 200 && !status(); i++) await tick(50);
if (!status()?.ok) return n + ' not synced: ' + JSON.stringify(status() ?? null);
await tick(100);
const w = document.querySelector('[data-widget=calendar]');
if (!w) return n + ' no calendar widget';
const two = (v) => String(v).padStart(2, '0');
const key = (d) => d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
const shown = () => w.querySelector('[data-day]')?.dataset.day.slice(0, 7);
const now = new Date(at * 1000), seen = [];
for (const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1); key(d) <= last.slice(0, 10); d.setDate(d.getDate() + 1)) {
  const day = key(d), month = day.slice(0, 7);
  for (let i = 0; i < 1000 && shown() !== month; i++) {
    const before = shown();
    w.querySelector(before < month ? '[aria-label="Next month"]' : '[aria-label="Previous month"]').click();
    await settle(() => shown() !== before);
  }
  const cell = w.querySelector('[data-day="' + day + '"]');
  if (!cell?.querySelector('[data-dot]')) continue;
  cell.click();
  await settle(() => cell.getAttribute('aria-pressed') === 'true');
  for (const time of w.querySelectorAll('[data-items] li [data-time]')) {
    const m = /^(\d+):(\d\d) (AM|PM)/.exec(time.textContent);
    const start = time.textContent === 'All day' ? day + 'T00:00:00'
      : m ? day + 'T' + two((Number(m[1]) % 12) + (m[3] === 'PM' ? 12 : 0)) + ':' + m[2] + ':00' : day + ' ' + time.textContent;
    if (start <= last) seen.push(start);
  }
}
return n + ' ' + seen.join(' ');
JS

calendar_fixture_checks() {
  local dir=$work/fixtures clock=$work/fixtures.clock wrapper=$work/fixtures-host preload host_was=$host
  local at file last expected name clock_at= given
  preload=$(dpkg -L libfaketime 2>/dev/null | grep -m 1 '/libfaketimeMT\.so\.1$')
  [[ -n $preload ]] || { failed "libfaketime is installed (scripts/setup)"; return; }
  export TZ=America/New_York
  node "$here/ics_fixtures.mjs" "$dir" 2>"$out/calendar-fixtures-gen.log" ||
    { failed "the fixture feeds are written (see $out/calendar-fixtures-gen.log)"; return; }
  # By clock, so that the clock moves once for each "now" of the table.
  sort -t $'\t' -k 1,1n -s "$dir/fixtures.tsv" >"$dir/by-clock.tsv"
  # The program's own clock, moved between fixtures by rewriting its offset; timers and
  # time-outs keep the real monotonic clock.
  set_clock() { printf '%+d\n' $(($1 - $(date +%s))) >"$clock"; }
  set_clock "$(head -n 1 "$dir/by-clock.tsv" | cut -f 1)"
  printf '#!/bin/sh\nexec env LD_PRELOAD=%s FAKETIME_TIMESTAMP_FILE=%s FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 %s "$@"\n' \
    "$preload" "$clock" "$host" >"$wrapper"
  chmod +x "$wrapper"
  serve_feeds "$dir" calendar-fixtures-feed
  export E2E_ICAL_PIN="fixtures.test:$port:127.0.0.1:$port"
  host=$wrapper
  start_lintel_host calendar-fixtures
  host=$host_was
  unset E2E_ICAL_PIN

  if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
    show_calendar_widget "{ selectedDate: '2000-01-01', sources: [], status: {} }"
    while IFS=$'\t' read -r at file last expected name; do
      [[ $at == "$clock_at" ]] || { set_clock "$at"; clock_at=$at; }
      given="const id = 'fixture-${file%.ics}', url = 'http://fixtures.test:$port/$file', at = $at, last = '$last';"
      ask "" "$given ${fixture_days//$'\n'/ }"
      check "in the web view: $name (${answer})" test "$answer" = "$expected"
    done <"$dir/by-clock.tsv"
    run_page "localStorage.removeItem('tirvane-widget-store'); localStorage.removeItem('tirvane-calendar');
      $(edit_settings 'delete s.calendarNotifyBefore') return 'cleared';" >/dev/null
  else
    failed "the calendar fixtures host is ready (see $out/calendar-fixtures.err)"
  fi
  end_calendar_host
}
calendar_checks
calendar_fixture_checks
