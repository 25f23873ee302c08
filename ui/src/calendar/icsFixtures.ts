// Feeds shared by the parser's tests and the check against a second implementation.
import { localIso } from './civil';

export const ics = (...lines: string[]) =>
  ['BEGIN:VCALENDAR', 'VERSION:2.0', ...lines, 'END:VCALENDAR', ''].join('\r\n');
export const event = (...lines: string[]) => ['BEGIN:VEVENT', ...lines, 'END:VEVENT'];

export const utc = (...p: [number, number, number, number, number?]) => localIso(Date.UTC(p[0], p[1] - 1, p[2], p[3], p[4] ?? 0));

// 1 March 2025, noon: the window runs from 28 February to 29 June, both midnights included.
export const MARCH = new Date(2025, 2, 1, 12);

export interface Case {
  name: string;
  feed: string[];
  now?: Date;
  days?: number;
  starts: () => string[];
}

export const recurrences: Case[] = [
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

