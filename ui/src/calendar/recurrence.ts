// Recurrence rules (RFC 5545 RRULE) for the frequencies a calendar feed uses: DAILY, WEEKLY,
// MONTHLY and YEARLY with INTERVAL, COUNT, UNTIL, BYDAY, BYMONTHDAY, BYMONTH, BYSETPOS and WKST.
// Occurrences are reckoned on the wall clock of the event's own zone.
import { addDays, civil, daysInMonth, dayNumber, instantOf, weekday, type Civil, type Zone } from './civil';

export type Freq = 'DAILY' | 'WEEKLY' | 'MONTHLY' | 'YEARLY';

export interface WeekdayNum {
  /** Sunday 0 … Saturday 6. */
  day: number;
  /** 0 for every such weekday; 1 the first, -1 the last, and so on. */
  n: number;
}

export interface Rule {
  freq: Freq;
  interval: number;
  count?: number;
  /** The last instant an occurrence may start at. */
  until?: number;
  byDay: WeekdayNum[];
  byMonthDay: number[];
  byMonth: number[];
  bySetPos: number[];
  /** The first day of the week, Sunday 0. */
  wkst: number;
}

const WEEKDAYS = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
const FREQS: readonly string[] = ['DAILY', 'WEEKLY', 'MONTHLY', 'YEARLY'];
// Parts whose meaning is not followed: a rule with one of them is no rule.
const UNSUPPORTED = ['BYWEEKNO', 'BYYEARDAY', 'BYHOUR', 'BYMINUTE', 'BYSECOND'];

function intList(text: string, min: number, max: number, signed: boolean): number[] | null {
  const out: number[] = [];
  for (const item of text.split(',')) {
    if (!/^[+-]?\d{1,3}$/.test(item.trim())) return null;
    const v = Number(item);
    if (v === 0 || Math.abs(v) < min || Math.abs(v) > max || (!signed && v < 0)) return null;
    out.push(v);
  }
  return out;
}

/**
 * The rule of an RRULE value, or null when there is none to follow. `untilOf` reads the UNTIL
 * date-time in the event's terms.
 */
export function parseRule(value: string, untilOf: (text: string) => number | null): Rule | null {
  const parts = new Map<string, string>();
  for (const part of value.split(';')) {
    const eq = part.indexOf('=');
    if (eq <= 0) continue;
    parts.set(part.slice(0, eq).trim().toUpperCase(), part.slice(eq + 1).trim());
  }
  const freq = parts.get('FREQ')?.toUpperCase();
  if (!freq || !FREQS.includes(freq)) return null;
  if (UNSUPPORTED.some((p) => parts.has(p))) return null;
  const interval = Number.parseInt(parts.get('INTERVAL') ?? '', 10);
  const rule: Rule = {
    freq: freq as Freq,
    interval: Number.isFinite(interval) ? Math.max(1, interval) : 1,
    byDay: [],
    byMonthDay: [],
    byMonth: [],
    bySetPos: [],
    wkst: 1,
  };
  const count = Number.parseInt(parts.get('COUNT') ?? '', 10);
  if (Number.isFinite(count)) rule.count = count;
  const untilText = parts.get('UNTIL');
  const until = untilText === undefined ? null : untilOf(untilText);
  if (until !== null) rule.until = until;
  for (const item of (parts.get('BYDAY') ?? '').split(',')) {
    const m = /^([+-]?\d{1,2})?([A-Z]{2})$/i.exec(item.trim());
    const day = m ? WEEKDAYS.indexOf(m[2]!.toUpperCase()) : -1;
    if (day >= 0) rule.byDay.push({ day, n: m![1] ? Number(m![1]) : 0 });
  }
  const lists: [keyof Rule & ('byMonthDay' | 'byMonth' | 'bySetPos'), string, number, number, boolean][] = [
    ['byMonthDay', 'BYMONTHDAY', 1, 31, true],
    ['byMonth', 'BYMONTH', 1, 12, false],
    ['bySetPos', 'BYSETPOS', 1, 366, true],
  ];
  for (const [field, name, min, max, signed] of lists) {
    const text = parts.get(name);
    if (text === undefined) continue;
    const list = intList(text, min, max, signed);
    if (!list) return null;
    rule[field] = list;
  }
  const wkst = WEEKDAYS.indexOf((parts.get('WKST') ?? '').toUpperCase());
  if (wkst >= 0) rule.wkst = wkst;
  return rule;
}

export const MAX_KEPT = 400;
// Periods looked at once inside the window, so that no rule can hang the page.
export const PERIOD_CAPS: Record<Freq, number> = { DAILY: 5000, WEEKLY: 1000, MONTHLY: 600, YEARLY: 200 };
// Periods a rule with a COUNT may run through before the window; beyond them it has ended.
const COUNTED_PERIODS = 200_000;

type Day = Pick<Civil, 'y' | 'mo' | 'd'>;

const monthsOn = (y: number, mo: number, n: number) => {
  const total = y * 12 + (mo - 1) + n;
  return { y: Math.floor(total / 12), mo: (total % 12) + 1 };
};

/** The days of a month that BYMONTHDAY and BYDAY pick; the start's day when neither is set. */
function daysOfMonth(y: number, mo: number, rule: Rule, startDay: number): number[] {
  const len = daysInMonth(y, mo);
  const fromMonthDay = rule.byMonthDay.map((d) => (d > 0 ? d : len + 1 + d)).filter((d) => d >= 1 && d <= len);
  const first = weekday({ y, mo, d: 1 });
  const fromDay = new Set<number>();
  for (const { day, n } of rule.byDay) {
    const all: number[] = [];
    for (let d = 1 + ((day - first + 7) % 7); d <= len; d += 7) all.push(d);
    if (n === 0) all.forEach((d) => fromDay.add(d));
    else {
      const d = n > 0 ? all[n - 1] : all[all.length + n];
      if (d !== undefined) fromDay.add(d);
    }
  }
  if (rule.byMonthDay.length && rule.byDay.length) return fromMonthDay.filter((d) => fromDay.has(d));
  if (rule.byMonthDay.length) return fromMonthDay;
  if (rule.byDay.length) return [...fromDay];
  return startDay <= len ? [startDay] : [];
}

/** Every weekday BYDAY names across a year, its ordinals counted within the year. */
function daysOfYear(y: number, rule: Rule): Day[] {
  const out: Day[] = [];
  const jan1 = { y, mo: 1, d: 1, h: 0, mi: 0, s: 0 };
  const len = dayNumber({ y: y + 1, mo: 1, d: 1 }) - dayNumber(jan1);
  for (const { day, n } of rule.byDay) {
    const all: number[] = [];
    for (let i = (day - weekday(jan1) + 7) % 7; i < len; i += 7) all.push(i);
    const picked = n === 0 ? all : [n > 0 ? all[n - 1] : all[all.length + n]];
    for (const i of picked) if (i !== undefined) out.push(addDays(jan1, i));
  }
  return out;
}

/** The candidate days of the period `k` periods after the start's, before BYSETPOS. */
function periodDays(start: Civil, rule: Rule, k: number): Day[] {
  const inMonths = (d: Day) => !rule.byMonth.length || rule.byMonth.includes(d.mo);
  const onWeekday = (d: Day) => !rule.byDay.length || rule.byDay.some((w) => w.day === weekday(d));
  const onMonthDay = (d: Day) =>
    !rule.byMonthDay.length ||
    rule.byMonthDay.some((md) => (md > 0 ? md : daysInMonth(d.y, d.mo) + 1 + md) === d.d);
  switch (rule.freq) {
    case 'DAILY': {
      const d = addDays(start, k);
      return inMonths(d) && onWeekday(d) && onMonthDay(d) ? [d] : [];
    }
    case 'WEEKLY': {
      const weekStart = addDays(start, k * 7 - ((weekday(start) - rule.wkst + 7) % 7));
      const days = rule.byDay.length ? rule.byDay.map((w) => w.day) : [weekday(start)];
      return [...new Set(days)]
        .map((wd) => addDays(weekStart, (wd - rule.wkst + 7) % 7))
        .filter((d) => inMonths(d) && onMonthDay(d));
    }
    case 'MONTHLY': {
      const { y, mo } = monthsOn(start.y, start.mo, k);
      if (!inMonths({ y, mo, d: 1 })) return [];
      return daysOfMonth(y, mo, rule, start.d).map((d) => ({ y, mo, d }));
    }
    case 'YEARLY': {
      const y = start.y + k;
      if (!rule.byMonth.length && !rule.byMonthDay.length && rule.byDay.length) return daysOfYear(y, rule);
      const months = rule.byMonth.length ? rule.byMonth : rule.byMonthDay.length ? [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12] : [start.mo];
      return months.flatMap((mo) => daysOfMonth(y, mo, rule, start.d).map((d) => ({ y, mo, d })));
    }
  }
}

/** Periods of the rule's frequency from the start's period to the one holding `day`. */
function periodsTo(start: Civil, rule: Rule, day: Day): number {
  switch (rule.freq) {
    case 'DAILY':
      return dayNumber(day) - dayNumber(start);
    case 'WEEKLY':
      return Math.floor((dayNumber(day) - dayNumber(start) + ((weekday(start) - rule.wkst + 7) % 7)) / 7);
    case 'MONTHLY':
      return (day.y - start.y) * 12 + (day.mo - start.mo);
    case 'YEARLY':
      return day.y - start.y;
  }
}

/**
 * The occurrences of a rule from `start` (a wall-clock time in `zone`) that fall between the
 * window's instants, both included, in time order; at most 400. COUNT counts from the start,
 * before any exception is taken out.
 */
export function expandRecurrence(start: Civil, zone: Zone, rule: Rule, windowStart: number, windowEnd: number,
  windowStartDay: Day): number[] {
  const startAt = instantOf(start, zone);
  const kept: number[] = [];
  let counted = 0;
  let k = 0;
  // Without a COUNT nothing before the window matters: go straight to a period or two before it.
  if (rule.count === undefined) {
    const ahead = Math.floor(periodsTo(start, rule, windowStartDay) / rule.interval) - 1;
    if (ahead > 0) k = ahead * rule.interval;
  }
  const cap = PERIOD_CAPS[rule.freq];
  for (let inWindow = 0, periods = 0; inWindow < cap && periods < COUNTED_PERIODS; k += rule.interval, periods++) {
    const days = periodDays(start, rule, k).sort((a, b) => dayNumber(a) - dayNumber(b));
    let picked = days;
    if (rule.bySetPos.length) {
      picked = rule.bySetPos
        .map((p) => (p > 0 ? days[p - 1] : days[days.length + p]))
        .filter((d): d is Day => d !== undefined)
        .sort((a, b) => dayNumber(a) - dayNumber(b));
      picked = picked.filter((d, i) => i === 0 || dayNumber(d) !== dayNumber(picked[i - 1]!));
    }
    let lastAt = -Infinity;
    for (const day of picked) {
      const c = civil(day.y, day.mo, day.d, start.h, start.mi, start.s);
      if (!c) continue;
      const at = instantOf(c, zone);
      if (at < startAt) continue;
      if ((rule.until !== undefined && at > rule.until) || (rule.count !== undefined && counted >= rule.count)) {
        return kept;
      }
      counted++;
      if (at >= windowStart && at <= windowEnd && kept.length < MAX_KEPT) kept.push(at);
      lastAt = at;
    }
    if (lastAt > windowEnd) break;
    if (periodStartAfter(start, zone, rule, k, windowEnd)) break;
    if (periodStartAfter(start, zone, rule, k, windowStart - 1)) inWindow++;
  }
  return kept;
}

/** Whether the period after the k-th one begins later than the instant. */
function periodStartAfter(start: Civil, zone: Zone, rule: Rule, k: number, t: number): boolean {
  const next = k + rule.interval;
  let first: Civil;
  switch (rule.freq) {
    case 'DAILY':
      first = addDays(start, next);
      break;
    case 'WEEKLY':
      first = addDays(start, next * 7 - ((weekday(start) - rule.wkst + 7) % 7));
      break;
    case 'MONTHLY':
      first = { ...start, ...monthsOn(start.y, start.mo, next), d: 1 };
      break;
    case 'YEARLY':
      first = { ...start, y: start.y + next, mo: 1, d: 1 };
      break;
  }
  return instantOf({ ...first, h: 0, mi: 0, s: 0 }, zone) > t;
}
