import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  cleanText, dropDuplicatesOfGoogle, eventWhenLabel, googleEventsByDay, hasEventSoon, inviteAlertText, isJoinable,
  parseLocalIso, validateIcalUrl, type CalendarEvent, type GcalEvent,
} from './model';

const gcal = (over: Partial<GcalEvent>): GcalEvent => ({
  id: 'g1', calendarId: 'primary', title: 'Meet', start: '2025-03-01', end: '2025-03-02', allDay: true, ...over,
});
const ev = (over: Partial<CalendarEvent>): CalendarEvent => ({
  id: 'e', title: 'Standup', start: '2025-03-03T09:00:00', end: '2025-03-03T09:15:00', allDay: false, sourceId: 'feed', ...over,
});

describe('cleanText', () => {
  it.each([
    ['null', null, 10, ''],
    ['bidi and zero-width characters go', 'a\u202Eb\u200Bc\u2066d\uFEFFe\u00ADf', 10, 'abcdef'],
    ['controls become spaces, runs of space collapse', ' a\u0000b\u0085c\t\n d\u00A0\u2003e ', 20, 'a b c d e'],
    ['exactly max stays', 'abcde', 5, 'abcde'],
    ['max + 1 is cut to max - 1 and an ellipsis', 'abcdef', 5, 'abcd…'],
    ['code points, not UTF-16 halves', '😀😀😀😀😀😀', 5, '😀😀😀😀…'],
    ['a 30-character title at 28', 'x'.repeat(30), 28, `${'x'.repeat(27)}…`],
  ])('%s', (_, text, max, expected) => {
    expect(cleanText(text, max)).toBe(expected);
  });
});

describe('validateIcalUrl', () => {
  it.each([
    ['  ', { error: 'Paste the iCal address' }],
    ['webcal://cal.example.com/a.ics', { url: 'https://cal.example.com/a.ics' }],
    ['WEBCALS://cal.example.com/a.ics', { url: 'https://cal.example.com/a.ics' }],
    [' https://cal.example.com/s?k=1 ', { url: 'https://cal.example.com/s?k=1' }],
    ['http://cal.example.com/a.ics', { error: 'The address must start with https:// or webcal://' }],
    ['ftp://cal.example.com/a.ics', { error: 'The address must start with https:// or webcal://' }],
    ['https://', { error: "That doesn't look like a web address" }],
  ])('%j', (text, expected) => {
    expect(validateIcalUrl(text)).toEqual(expected);
  });
});

describe('googleEventsByDay', () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it('files an all-day event on each day up to its exclusive end, at most 14', () => {
    const days = googleEventsByDay([
      gcal({ id: 'a', start: '2025-03-01', end: '2025-03-04' }),
      gcal({ id: 'b', start: '2025-04-01', end: '2025-05-01' }),
    ]);
    expect(Object.keys(days).filter((d) => days[d]!.some((e) => e.id === 'a'))).toEqual(['2025-03-01', '2025-03-02', '2025-03-03']);
    expect(Object.values(days).filter((l) => l.some((e) => e.id === 'b'))).toHaveLength(14);
  });

  it('counts the days of an all-day event across a clock change', () => {
    vi.stubEnv('TZ', 'Europe/Berlin');
    const days = googleEventsByDay([gcal({ start: '2025-03-29', end: '2025-04-01' })]);
    expect(Object.keys(days)).toEqual(['2025-03-29', '2025-03-30', '2025-03-31']);
    expect(days['2025-03-29']![0]).toMatchObject({ start: '2025-03-29T00:00:00', end: '2025-04-01T00:00:00' });
  });

  it('shows a timed event in local time, and drops what cannot be read or trusted', () => {
    vi.stubEnv('TZ', 'America/New_York');
    const days = googleEventsByDay([
      gcal({ id: 't', allDay: false, start: '2025-03-03T15:00:00+01:00', end: '2025-03-03T15:30:00Z', rsvp: 'maybe',
        meetUrl: 'http://meet.example/x', calendarColor: 'red', attendeeCount: 3 }),
      gcal({ id: 'bad', allDay: false, start: 'tomorrow' }),
      gcal({ id: 'feb30', start: '2025-02-30', end: '2025-03-01' }),
      gcal({ id: 'ok', allDay: false, start: '2025-03-04T09:00:00Z', end: 'x', rsvp: 'declined', meetUrl: 'https://meet.example/y', calendarColor: '#A1B2C3' }),
    ]);
    expect(days).toEqual({
      '2025-03-03': [{ id: 't', title: 'Meet', start: '2025-03-03T09:00:00', end: '2025-03-03T10:30:00', allDay: false,
        sourceId: 'google:primary', source: 'google', attendeeCount: 3 }],
      '2025-03-04': [{ id: 'ok', title: 'Meet', start: '2025-03-04T04:00:00', end: '2025-03-04T04:00:00', allDay: false,
        sourceId: 'google:primary', source: 'google', rsvp: 'declined', meetUrl: 'https://meet.example/y', calendarColor: '#A1B2C3' }],
    });
  });
});

describe('dropDuplicatesOfGoogle', () => {
  it('drops the feed copy of a Google event on the same day, and hands back the same map when none is', () => {
    const google = ev({ id: 'g', title: ' standup ', source: 'google', sourceId: 'google:primary' });
    const other = ev({ id: 'o', title: 'Standup', end: '2025-03-03T09:30:00' });
    const days = { '2025-03-03': [ev({}), google, other], '2025-03-04': [ev({ id: 'x', start: '2025-03-04T09:00:00' })] };
    const out = dropDuplicatesOfGoogle(days);
    expect(out['2025-03-03']!.map((e) => e.id)).toEqual(['g', 'o']);
    expect(out['2025-03-04']).toBe(days['2025-03-04']);
    expect(dropDuplicatesOfGoogle(out)).toBe(out);
  });
});

describe('the predicates and labels', () => {
  const at = (iso: string) => parseLocalIso(iso);
  const meeting = ev({ meetUrl: 'https://meet.example/x', source: 'google' });

  it.each([
    ['15 minutes before the start', meeting, '2025-03-03T08:45:00', true],
    ['16 minutes before', meeting, '2025-03-03T08:44:00', false],
    ['at the end', meeting, '2025-03-03T09:15:00', false],
    ['declined', { ...meeting, rsvp: 'declined' as const }, '2025-03-03T09:00:00', false],
    ['all day', { ...meeting, allDay: true }, '2025-03-03T09:00:00', false],
    ['without a link', ev({}), '2025-03-03T09:00:00', false],
  ])('isJoinable %s', (_, event, now, expected) => {
    expect(isJoinable(event, at(now))).toBe(expected);
  });

  it('has an event soon while the widget shows, or a timed event is within two hours', () => {
    const days = { '2025-03-03': [ev({}), ev({ id: 'a', allDay: true, start: '2025-03-03T00:00:00', end: '2025-03-04T00:00:00' })] };
    expect(hasEventSoon(days, false, at('2025-03-03T07:00:00'))).toBe(true);
    expect(hasEventSoon(days, false, at('2025-03-03T06:59:00'))).toBe(false);
    expect(hasEventSoon(days, false, at('2025-03-03T09:15:00'))).toBe(false);
    expect(hasEventSoon({}, true, at('2025-03-03T09:15:00'))).toBe(true);
    // Across midnight: tomorrow's early event.
    const late = { '2025-03-04': [ev({ start: '2025-03-04T00:30:00', end: '2025-03-04T01:00:00' })] };
    expect(hasEventSoon(late, false, at('2025-03-03T23:00:00'))).toBe(true);
  });

  it('labels the time of an invite', () => {
    expect(eventWhenLabel(ev({}))).toBe('Mon 9:00 AM');
    expect(eventWhenLabel(ev({ allDay: true, start: '2025-03-04T00:00:00' }))).toBe('Tue, Mar 4');
    expect(eventWhenLabel(ev({ start: 'soon' }))).toBe('');
    expect(inviteAlertText(ev({ organizer: ' Ada\u202E Lovelace ' }), 'Mon 9:00 AM')).toEqual({ hero: 'Ada Lovelace', sub: 'Standup · Mon 9:00 AM' });
    expect(inviteAlertText(ev({ title: 'y'.repeat(60) }), 'Mon 9:00 AM')).toEqual({
      hero: "You're invited", sub: `${'y'.repeat(51)}… · Mon 9:00 AM`,
    });
  });
});
