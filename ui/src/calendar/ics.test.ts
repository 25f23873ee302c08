import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { localIso } from './civil';
import { parseIcsFeed } from './ics';
import type { CalendarEvent, EventsByDay } from './model';

const ics = (...lines: string[]) =>
  ['BEGIN:VCALENDAR', 'VERSION:2.0', ...lines, 'END:VCALENDAR', ''].join('\r\n');
const event = (...lines: string[]) => ['BEGIN:VEVENT', ...lines, 'END:VEVENT'];

const all = (days: EventsByDay): CalendarEvent[] => Object.values(days).flat().sort((a, b) => (a.start < b.start ? -1 : 1));
const starts = (days: EventsByDay) => all(days).map((e) => e.start);
const utc = (...p: [number, number, number, number, number?]) => localIso(Date.UTC(p[0], p[1] - 1, p[2], p[3], p[4] ?? 0));

// 1 March 2025, noon: the window runs from 28 February to 29 June, both midnights included.
const MARCH = new Date(2025, 2, 1, 12);

interface Case {
  name: string;
  feed: string[];
  now?: Date;
  days?: number;
  starts: () => string[];
}

const recurrences: Case[] = [
  {
    name: 'weekly on Monday and Wednesday from a Wednesday passes over the Monday before it',
    feed: event('UID:w', 'DTSTART:20250305T100000', 'RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4'),
    starts: () => ['2025-03-05T10:00:00', '2025-03-10T10:00:00', '2025-03-12T10:00:00', '2025-03-17T10:00:00'],
  },
  {
    name: 'monthly from the 31st skips the months without one',
    feed: event('UID:m', 'DTSTART:20250131T080000', 'RRULE:FREQ=MONTHLY;COUNT=4'),
    now: new Date(2025, 0, 20),
    days: 200,
    starts: () => ['2025-01-31T08:00:00', '2025-03-31T08:00:00', '2025-05-31T08:00:00', '2025-07-31T08:00:00'],
  },
  {
    name: 'yearly from 29 February only in leap years',
    feed: event('UID:y', 'DTSTART;VALUE=DATE:20240229', 'RRULE:FREQ=YEARLY'),
    now: new Date(2024, 1, 28),
    days: 3000,
    starts: () => ['2024-02-29T00:00:00', '2028-02-29T00:00:00', '2032-02-29T00:00:00'],
  },
  {
    name: 'an EXDATE takes out its occurrence, which COUNT still counts',
    feed: event('UID:x', 'DTSTART:20250301T090000', 'RRULE:FREQ=DAILY;COUNT=3', 'EXDATE:20250302T090000'),
    starts: () => ['2025-03-01T09:00:00', '2025-03-03T09:00:00'],
  },
  {
    name: 'UNTIL as a date takes in that whole day',
    feed: event('UID:u', 'DTSTART:20250301T090000', 'RRULE:FREQ=DAILY;UNTIL=20250303'),
    starts: () => ['2025-03-01T09:00:00', '2025-03-02T09:00:00', '2025-03-03T09:00:00'],
  },
  {
    name: 'BYDAY limits a daily rule to weekdays',
    feed: event('UID:d', 'DTSTART:20250301T090000', 'RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=5'),
    starts: () => ['2025-03-03T09:00:00', '2025-03-04T09:00:00', '2025-03-05T09:00:00', '2025-03-06T09:00:00', '2025-03-07T09:00:00'],
  },
  {
    name: 'monthly on the first Monday',
    feed: event('UID:fm', 'DTSTART:20250303T090000', 'RRULE:FREQ=MONTHLY;BYDAY=1MO'),
    starts: () => ['2025-03-03T09:00:00', '2025-04-07T09:00:00', '2025-05-05T09:00:00', '2025-06-02T09:00:00'],
  },
  {
    name: 'monthly on the last Friday',
    feed: event('UID:lf', 'DTSTART:20250328T090000', 'RRULE:FREQ=MONTHLY;BYDAY=-1FR'),
    starts: () => ['2025-03-28T09:00:00', '2025-04-25T09:00:00', '2025-05-30T09:00:00', '2025-06-27T09:00:00'],
  },
  {
    name: 'monthly on the last day',
    feed: event('UID:ld', 'DTSTART:20250131T090000', 'RRULE:FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=4'),
    now: new Date(2025, 0, 20),
    starts: () => ['2025-01-31T09:00:00', '2025-02-28T09:00:00', '2025-03-31T09:00:00', '2025-04-30T09:00:00'],
  },
  {
    name: 'monthly on the 1st and the 15th',
    feed: event('UID:mm', 'DTSTART:20250301T090000', 'RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=4'),
    starts: () => ['2025-03-01T09:00:00', '2025-03-15T09:00:00', '2025-04-01T09:00:00', '2025-04-15T09:00:00'],
  },
  {
    name: 'monthly on the last weekday (BYSETPOS)',
    feed: event('UID:sp', 'DTSTART:20250331T170000', 'RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1'),
    starts: () => ['2025-03-31T17:00:00', '2025-04-30T17:00:00', '2025-05-30T17:00:00'],
  },
  {
    name: 'yearly in November on the fourth Thursday',
    feed: event('UID:tg', 'DTSTART;VALUE=DATE:20241128', 'RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH'),
    now: new Date(2024, 10, 1),
    days: 1000,
    starts: () => ['2024-11-28T00:00:00', '2025-11-27T00:00:00', '2026-11-26T00:00:00'],
  },
  {
    name: 'every other week on Tuesday and Sunday, weeks from Monday',
    feed: event('UID:k1', 'DTSTART:19970805T090000', 'RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO'),
    now: new Date(1997, 7, 4),
    starts: () => ['1997-08-05T09:00:00', '1997-08-10T09:00:00', '1997-08-19T09:00:00', '1997-08-24T09:00:00'],
  },
  {
    name: 'every other week on Tuesday and Sunday, weeks from Sunday',
    feed: event('UID:k2', 'DTSTART:19970805T090000', 'RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU'),
    now: new Date(1997, 7, 4),
    starts: () => ['1997-08-05T09:00:00', '1997-08-17T09:00:00', '1997-08-19T09:00:00', '1997-08-31T09:00:00'],
  },
  {
    name: 'a daily rule in Berlin keeps 09:00 there across its clock change',
    feed: event('UID:b', 'DTSTART;TZID=Europe/Berlin:20250329T090000', 'RRULE:FREQ=DAILY;COUNT=3'),
    starts: () => [utc(2025, 3, 29, 8), utc(2025, 3, 30, 7), utc(2025, 3, 31, 7)],
  },
  {
    name: 'a floating daily rule keeps 09:00 of this computer across its clock change',
    feed: event('UID:f', 'DTSTART:20250329T090000', 'RRULE:FREQ=DAILY;COUNT=3'),
    starts: () => ['2025-03-29T09:00:00', '2025-03-30T09:00:00', '2025-03-31T09:00:00'],
  },
  {
    name: 'a series begun long ago still shows today',
    feed: event('UID:old', 'DTSTART:20000103T080000', 'RRULE:FREQ=WEEKLY;BYDAY=MO'),
    days: 7,
    starts: () => ['2025-03-03T08:00:00'],
  },
  {
    name: 'a daily rule from 2010 still shows today',
    feed: event('UID:old2', 'DTSTART:20100101T073000', 'RRULE:FREQ=DAILY;INTERVAL=3'),
    days: 4,
    // 2010-01-01 plus multiples of three days.
    starts: () => ['2025-03-01T07:30:00', '2025-03-04T07:30:00'],
  },
  {
    name: 'a rule of an unsupported frequency is a single event',
    feed: event('UID:h', 'DTSTART:20250301T090000', 'RRULE:FREQ=HOURLY;COUNT=5'),
    starts: () => ['2025-03-01T09:00:00'],
  },
];

const zones = ['UTC', 'Europe/Berlin', 'America/New_York', 'Australia/Sydney'];

describe.each(zones)('in %s', (zone) => {
  beforeAll(() => {
    vi.stubEnv('TZ', zone);
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it('runs in that zone', () => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(zone);
  });

  it.each(recurrences)('$name', ({ feed, now = MARCH, days, starts: expected }) => {
    expect(starts(parseIcsFeed(ics(...feed), 'src', now, days))).toEqual(expected());
  });

  it('reads times as dates, floating times, UTC instants and zoned times', () => {
    const parsed = all(parseIcsFeed(ics(
      ...event('UID:1', 'DTSTART;VALUE=DATE:20250301', 'SUMMARY:date'),
      ...event('UID:2', 'DTSTART:20250301T090000', 'SUMMARY:floating'),
      ...event('UID:3', 'DTSTART:20250301T090000Z', 'SUMMARY:utc'),
      ...event('UID:4', 'DTSTART;TZID=America/New_York:20250301T090000', 'SUMMARY:iana'),
      ...event('UID:5', 'DTSTART;TZID=/mozilla.org/20050126_1/America/New_York:20250301T090000', 'SUMMARY:prefixed'),
      ...event('UID:6', 'DTSTART;TZID="Eastern Standard Time":20250301T090000', 'SUMMARY:windows'),
      ...event('UID:7', 'DTSTART;TZID=Mars/Olympus_Mons:20250301T090000', 'SUMMARY:unknown'),
      ...event('UID:8', 'DTSTART:2025-03-01', 'SUMMARY:not a date'),
      ...event('UID:9', 'DTSTART:20250230T090000', 'SUMMARY:impossible'),
    ), 'src', MARCH));
    const byTitle = Object.fromEntries(parsed.map((e) => [e.title, [e.start, e.allDay]]));
    const newYork = utc(2025, 3, 1, 14);
    expect(byTitle).toEqual({
      date: ['2025-03-01T00:00:00', true],
      floating: ['2025-03-01T09:00:00', false],
      utc: [utc(2025, 3, 1, 9), false],
      iana: [newYork, false],
      prefixed: [newYork, false],
      windows: [newYork, false],
      unknown: ['2025-03-01T09:00:00', false],
    });
  });

  it('files an all-day event on its local day with a local-midnight end, across a clock change', () => {
    const days = parseIcsFeed(ics(
      ...event('UID:a', 'DTSTART;VALUE=DATE:20250329', 'DTEND;VALUE=DATE:20250331', 'RRULE:FREQ=WEEKLY;COUNT=2'),
    ), 'src', MARCH);
    expect(Object.keys(days)).toEqual(['2025-03-29', '2025-04-05']);
    expect(days['2025-03-29']![0]).toMatchObject({ start: '2025-03-29T00:00:00', end: '2025-03-31T00:00:00', allDay: true });
  });
});

describe('the parser', () => {
  const one = (...lines: string[]) => all(parseIcsFeed(ics(...event('UID:e', 'DTSTART:20250301T090000', ...lines)), 'src', MARCH));

  it.each([
    ['a folded line joins without a space', ['SUMMARY:Team', ' sync'], 'Teamsync'],
    ['a fold by a tab', ['SUMMARY:Team', '\tsync'], 'Teamsync'],
    ['escaped comma, semicolon and line break', ['SUMMARY:a\\, b\\; c\\nd'], 'a, b; c d'],
    ['an escaped backslash before an n stays a backslash and an n', ['SUMMARY:C:\\\\new'], 'C:\\new'],
    ['no SUMMARY', [], 'Event'],
    ["an alarm's own SUMMARY, before the event's", ['BEGIN:VALARM', 'ACTION:EMAIL', 'SUMMARY:Alarm mail', 'END:VALARM', 'SUMMARY:Real'], 'Real'],
    ['a lower-case property name', ['summary:lower'], 'lower'],
  ])('%s', (_, lines, title) => {
    expect(one(...lines).map((e) => e.title)).toEqual([title]);
  });

  it('reads a quoted parameter with a colon in it', () => {
    expect(one('LOCATION;ALTREP="https://example.com/room":Room 4')[0]!.location).toBe('Room 4');
  });

  it('skips cancelled events and events without a start', () => {
    const days = parseIcsFeed(ics(
      ...event('UID:c', 'DTSTART:20250301T090000', 'STATUS:cancelled'),
      ...event('UID:n', 'SUMMARY:no start'),
    ), 'src', MARCH);
    expect(days).toEqual({});
  });

  it('takes the end from DTEND, else DURATION, else the start; a date lasts a day', () => {
    const ends = all(parseIcsFeed(ics(
      ...event('UID:1', 'DTSTART:20250301T090000', 'DTEND:20250301T093000'),
      ...event('UID:2', 'DTSTART:20250301T100000', 'DURATION:PT45M'),
      ...event('UID:3', 'DTSTART:20250301T110000'),
      ...event('UID:4', 'DTSTART;VALUE=DATE:20250302'),
    ), 'src', MARCH)).map((e) => [e.id, e.end]);
    expect(ends).toEqual([
      ['1', '2025-03-01T09:30:00'], ['2', '2025-03-01T10:45:00'], ['3', '2025-03-01T11:00:00'], ['4', '2025-03-03T00:00:00'],
    ]);
  });

  it('gives the first kept occurrence the bare UID, later ones the UID and their time', () => {
    const ids = all(parseIcsFeed(ics(...event('UID:s', 'DTSTART:20250225T090000', 'RRULE:FREQ=DAILY;COUNT=6')), 'src', MARCH)).map((e) => e.id);
    // 25 to 27 February fall before the window.
    expect(ids).toEqual(['s', 's#2025-03-01T09:00:00', 's#2025-03-02T09:00:00']);
  });

  it('moves an overridden occurrence and drops a cancelled one, matching them as instants', () => {
    const feed = ics(
      ...event('UID:r', 'DTSTART;TZID=Europe/Berlin:20250301T090000', 'RRULE:FREQ=DAILY;COUNT=4', 'SUMMARY:Daily'),
      ...event('UID:r', 'RECURRENCE-ID:20250302T080000Z', 'DTSTART:20250302T150000Z', 'SUMMARY:Moved'),
      ...event('UID:r', 'RECURRENCE-ID;TZID=Europe/Berlin:20250303T090000', 'DTSTART;TZID=Europe/Berlin:20250303T090000', 'STATUS:CANCELLED'),
    );
    expect(all(parseIcsFeed(feed, 'src', MARCH)).map((e) => [e.id, e.title, e.start])).toEqual([
      ['r', 'Daily', utc(2025, 3, 1, 8)],
      [`r#${utc(2025, 3, 2, 8)}`, 'Moved', utc(2025, 3, 2, 15)],
      [`r#${utc(2025, 3, 4, 8)}`, 'Daily', utc(2025, 3, 4, 8)],
    ]);
  });

  it('keeps the window bounds, both included, and at most 400 of a series', () => {
    const endless = ics(...event('UID:d', 'DTSTART:20200101T000000', 'RRULE:FREQ=DAILY'));
    const inWindow = starts(parseIcsFeed(endless, 'src', MARCH));
    expect([inWindow.length, inWindow[0], inWindow.at(-1)]).toEqual([122, '2025-02-28T00:00:00', '2025-06-29T00:00:00']);
    expect(starts(parseIcsFeed(endless, 'src', MARCH, 1000))).toHaveLength(400);
  });

  it('gives an event without a UID the same id at every parse, and a different one to another', () => {
    const feed = ics(...event('DTSTART:20250301T090000', 'SUMMARY:A'), ...event('DTSTART:20250301T090000', 'SUMMARY:B'));
    const ids = () => all(parseIcsFeed(feed, 'src', MARCH)).map((e) => e.id);
    expect(ids()).toEqual(ids());
    expect(new Set(ids()).size).toBe(2);
  });

  it('keeps single events outside the window and files a multi-day one on its first day', () => {
    const days = parseIcsFeed(ics(
      ...event('UID:p', 'DTSTART:20200101T090000'),
      ...event('UID:m', 'DTSTART:20250301T220000', 'DTEND:20250303T010000'),
    ), 'src', MARCH);
    expect(Object.keys(days).sort()).toEqual(['2020-01-01', '2025-03-01']);
  });
});
