// Wall-clock dates and times with no zone, their arithmetic, and their meaning as instants in a
// zone: the computer's own, UTC, or a named one. Calendar arithmetic runs on the wall clock so
// that an occurrence keeps its time of day across a change of daylight saving.
import { two } from '../shared/timeText';

/** Month 1–12. */
export interface Civil {
  y: number;
  mo: number;
  d: number;
  h: number;
  mi: number;
  s: number;
}

/** "local" is the computer's zone (floating times); otherwise an IANA name or "UTC". */
export type Zone = 'local' | 'UTC' | (string & {});

export const DAY_MS = 86_400_000;

export const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
export const daysInMonth = (y: number, mo: number) =>
  mo === 2 ? (isLeap(y) ? 29 : 28) : [4, 6, 9, 11].includes(mo) ? 30 : 31;

/** Null unless every field is in range for its month (no 30 February, no 25:00). */
export function civil(y: number, mo: number, d: number, h = 0, mi = 0, s = 0): Civil | null {
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return null;
  if (h > 23 || mi > 59 || s > 60) return null;
  return { y, mo, d, h, mi, s: Math.min(s, 59) };
}

/** Days since 1970-01-01 of the date. */
export const dayNumber = (c: Pick<Civil, 'y' | 'mo' | 'd'>) => Math.floor(Date.UTC(c.y, c.mo - 1, c.d) / DAY_MS);

/** The date `n` days on, at the same wall-clock time. */
export function addDays(c: Civil, n: number): Civil {
  const t = new Date(Date.UTC(c.y, c.mo - 1, c.d + n));
  return { ...c, y: t.getUTCFullYear(), mo: t.getUTCMonth() + 1, d: t.getUTCDate() };
}

/** Sunday 0 … Saturday 6. */
export const weekday = (c: Pick<Civil, 'y' | 'mo' | 'd'>) => new Date(Date.UTC(c.y, c.mo - 1, c.d)).getUTCDay();

export const civilIso = (c: Civil) =>
  `${c.y}-${two(c.mo)}-${two(c.d)}T${two(c.h)}:${two(c.mi)}:${two(c.s)}`;

export const civilDay = (c: Pick<Civil, 'y' | 'mo' | 'd'>) => `${c.y}-${two(c.mo)}-${two(c.d)}`;

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(zone: string): Intl.DateTimeFormat {
  let f = formatters.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', {
      timeZone: zone, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric',
      hour: 'numeric', minute: 'numeric', second: 'numeric',
    });
    formatters.set(zone, f);
  }
  return f;
}

/** The wall-clock reading of an instant in a zone. */
export function civilAt(t: number, zone: Zone): Civil {
  if (zone === 'local') {
    const d = new Date(t);
    return { y: d.getFullYear(), mo: d.getMonth() + 1, d: d.getDate(), h: d.getHours(), mi: d.getMinutes(), s: d.getSeconds() };
  }
  if (zone === 'UTC') {
    const d = new Date(t);
    return { y: d.getUTCFullYear(), mo: d.getUTCMonth() + 1, d: d.getUTCDate(), h: d.getUTCHours(), mi: d.getUTCMinutes(), s: d.getUTCSeconds() };
  }
  const parts: Record<string, number> = {};
  for (const p of formatter(zone).formatToParts(t)) parts[p.type] = Number(p.value);
  return { y: parts.year!, mo: parts.month!, d: parts.day!, h: parts.hour! % 24, mi: parts.minute!, s: parts.second! };
}

const asUtc = (c: Civil) => Date.UTC(c.y, c.mo - 1, c.d, c.h, c.mi, c.s);

/**
 * The instant a wall-clock time names in a zone. A time that the clock skips (the hour lost in
 * spring) moves on by the gap; one it passes twice is the earlier.
 */
export function instantOf(c: Civil, zone: Zone): number {
  if (zone === 'local') return new Date(c.y, c.mo - 1, c.d, c.h, c.mi, c.s).getTime();
  const wall = asUtc(c);
  if (zone === 'UTC') return wall;
  const offsetAt = (t: number) => asUtc(civilAt(t, zone)) - Math.floor(t / 1000) * 1000;
  const before = offsetAt(wall - DAY_MS / 2);
  const after = offsetAt(wall + DAY_MS / 2);
  // Of the two offsets around it, the earlier instant whose reading is this wall time.
  for (const offset of [Math.max(before, after), Math.min(before, after)]) {
    const t = wall - offset;
    if (asUtc(civilAt(t, zone)) === wall) return t;
  }
  return wall - before;
}

/** The computer's own reading of an instant as "YYYY-MM-DDTHH:MM:SS". */
export const localIso = (t: number) => civilIso(civilAt(t, 'local'));

/** The computer's day key of an instant. */
export const localDay = (t: number) => civilDay(civilAt(t, 'local'));
