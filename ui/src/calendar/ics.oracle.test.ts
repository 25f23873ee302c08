// Our parser and expansion against ical.js over the same feeds, in a few zones.
import ICAL from 'ical.js';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { parseIcsFeed } from './ics';
import { ics, MARCH, recurrences } from './icsFixtures';
import { parseLocalIso } from './model';
import { MAX_KEPT } from './recurrence';

interface Seen { at: number; title: string; allDay: boolean }

// Where the two readings differ by a decision of ours, with the reason.
const excluded: Record<string, string> = {
  'a daily rule in Berlin keeps 09:00 there across its clock change':
    'ical.js knows a TZID only from a VTIMEZONE in the feed; we read IANA names without one',
  'a rule of an unsupported frequency is a single event':
    'we do not expand HOURLY and finer; ical.js does',
  'yearly from 29 February only in leap years':
    'ical.js rolls 29 February over to 1 March in common years; we skip the invalid day',
  'UNTIL as a date takes in that whole day':
    'a date UNTIL on a timed rule: we take in the whole day, ical.js stops at its midnight',
  'BYDAY limits a daily rule to weekdays':
    'a DTSTART off the rule is no occurrence of ours; ical.js always counts it as the first',
};

const titled = (name: string, feed: string[]) =>
  feed.flatMap((line) => (line === 'BEGIN:VEVENT' ? [line, `SUMMARY:${name.replace(/[\\,;]/g, '\\$&')}`] : [line]));

function ours(text: string, now: Date, days: number): Seen[] {
  return Object.values(parseIcsFeed(text, 'src', now, days)).flat()
    .map((e) => ({ at: parseLocalIso(e.start), title: e.title, allDay: e.allDay }))
    .sort((a, b) => a.at - b.at);
}

// The same window: local midnight yesterday to local midnight `days` days after today, both kept.
function theirs(text: string, now: Date, days: number): Seen[] {
  const from = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  const to = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days).getTime();
  const seen: Seen[] = [];
  for (const vevent of new ICAL.Component(ICAL.parse(text)).getAllSubcomponents('vevent')) {
    const ev = new ICAL.Event(vevent);
    const allDay = ev.startDate.isDate;
    const push = (t: ICAL.Time) => seen.push({ at: t.toJSDate().getTime(), title: ev.summary, allDay });
    if (!ev.isRecurring()) {
      push(ev.startDate);
      continue;
    }
    const it = ev.iterator();
    let kept = 0;
    for (let t = it.next(); t && kept < MAX_KEPT; t = it.next()) {
      const at = t.toJSDate().getTime();
      if (at > to) break;
      if (at < from) continue;
      push(t);
      kept++;
    }
  }
  return seen.sort((a, b) => a.at - b.at);
}

describe.each(['UTC', 'Europe/Berlin', 'America/New_York', 'Australia/Sydney'])('against ical.js in %s', (zone) => {
  beforeAll(() => {
    vi.stubEnv('TZ', zone);
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it.each(recurrences.filter((c) => !(c.name in excluded)))('$name', ({ name, feed, now = MARCH, days = 120 }) => {
    const text = ics(...titled(name, feed));
    const expected = theirs(text, now, days);
    expect(expected.length).toBeGreaterThan(0);
    expect(ours(text, now, days)).toEqual(expected);
  });
});
