import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { parseIcsFeed } from './ics';
import { ics, event, MARCH, recurrences, utc } from './icsFixtures';
import type { CalendarEvent, EventsByDay } from './model';

const all = (days: EventsByDay): CalendarEvent[] => Object.values(days).flat().sort((a, b) => (a.start < b.start ? -1 : 1));
const starts = (days: EventsByDay) => all(days).map((e) => e.start);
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
