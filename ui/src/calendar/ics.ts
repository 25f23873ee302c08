// iCalendar feeds (RFC 5545) read into the model: the events of a feed, recurring ones expanded
// over a window around today in their own zones, then filed by the computer's local days.
import {
  DAY_MS, addDays, civil, civilAt, civilDay, instantOf, localDay, localIso,
  type Civil, type Zone,
} from './civil';
import { DayFiler, type CalendarEvent, type EventsByDay } from './model';
import { expandRecurrence, parseRule } from './recurrence';
import { resolveTzid } from './tzid';

export interface ContentLine {
  /** Upper case. */
  name: string;
  /** Names upper case, values without their quotes. */
  params: Record<string, string>;
  value: string;
}

/** One unfolded line: NAME *(";" PARAM=VALUE) ":" VALUE, a quoted parameter value may hold ":;,". */
export function parseContentLine(line: string): ContentLine | null {
  const nameEnd = line.search(/[;:]/);
  if (nameEnd <= 0) return null;
  const name = line.slice(0, nameEnd).toUpperCase();
  const params: Record<string, string> = {};
  let i = nameEnd;
  while (line[i] === ';') {
    const eq = line.indexOf('=', i);
    if (eq < 0) return null;
    const param = line.slice(i + 1, eq).toUpperCase();
    let j = eq + 1;
    const values: string[] = [];
    for (;;) {
      if (line[j] === '"') {
        const close = line.indexOf('"', j + 1);
        if (close < 0) return null;
        values.push(line.slice(j + 1, close));
        j = close + 1;
      } else {
        let k = j;
        while (k < line.length && !';:,'.includes(line[k]!)) k++;
        values.push(line.slice(j, k));
        j = k;
      }
      if (line[j] !== ',') break;
      j++;
    }
    params[param] = values.join(',');
    i = j;
  }
  if (line[i] !== ':') return null;
  return { name, params, value: line.slice(i + 1).replace(/\r/g, '').trim() };
}

/** TEXT values in one left-to-right pass: "\n" reads as a space, "\," "\;" "\\" as themselves. */
export function unescapeText(value: string): string {
  return value.replace(/\\([nN,;\\])/g, (_, c: string) => (c === 'n' || c === 'N' ? ' ' : c));
}

/** The event blocks of a feed, each its own lines only: nested components (alarms) left out. */
export function eventBlocks(text: string): ContentLine[][] {
  const lines = text.replace(/\r?\n[ \t]/g, '').split(/\r?\n/);
  const blocks: ContentLine[][] = [];
  let block: ContentLine[] | null = null;
  let nested: string[] = [];
  for (const raw of lines) {
    const line = parseContentLine(raw);
    if (!line) continue;
    const component = line.value.toUpperCase();
    if (line.name === 'BEGIN') {
      if (block && component !== 'VEVENT') nested.push(component);
      else if (component === 'VEVENT') {
        block = [];
        nested = [];
      }
    } else if (line.name === 'END') {
      if (nested.length && nested[nested.length - 1] === component) nested.pop();
      else if (block && component === 'VEVENT') {
        blocks.push(block);
        block = null;
      }
    } else if (block && !nested.length) {
      block.push(line);
    }
  }
  return blocks;
}

/** A DATE or DATE-TIME value: its wall-clock reading and the zone it is read in. */
export interface IcsTime {
  civil: Civil;
  zone: Zone;
  allDay: boolean;
}

/**
 * YYYYMMDD (all-day), YYYYMMDDTHHMMSS (in the TZID's zone, else `floating`) or the same with Z
 * (UTC); anything else, impossible dates included, is no date.
 */
export function parseIcsTime(value: string, tzid: string | undefined, floating: Zone = 'local'): IcsTime | null {
  const m = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})(Z?))?$/.exec(value.trim());
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map((v) => Number(v ?? 0)) as [number, number, number, number, number, number];
  const c = civil(y, mo, d, h, mi, s);
  if (!c) return null;
  if (m[4] === undefined) return { civil: c, zone: 'local', allDay: true };
  if (m[7]) return { civil: c, zone: 'UTC', allDay: false };
  return { civil: c, zone: (tzid && resolveTzid(tzid)) || floating, allDay: false };
}

const instant = (t: IcsTime) => instantOf(t.civil, t.zone);

/** An exact duration (RFC 5545 DURATION) in milliseconds, or null. */
export function parseDuration(value: string): number | null {
  const m = /^([+-])?P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/.exec(value.trim());
  if (!m || value.trim().endsWith('T') || !/\d/.test(value)) return null;
  const [w, d, h, mi, s] = m.slice(2).map((v) => Number(v ?? 0)) as [number, number, number, number, number];
  const ms = ((((w * 7 + d) * 24 + h) * 60 + mi) * 60 + s) * 1000;
  return m[1] === '-' ? -ms : ms;
}

// FNV-1a, twice over with different seeds: a stable id for an event without a UID.
function stableHash(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x01000193 ^ 0x5bd1e995;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x01000193) ^ (b >>> 15);
  }
  return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0');
}

interface Block {
  uid: string;
  title: string;
  location?: string;
  start: IcsTime;
  startAt: number;
  /** Milliseconds for a timed event, days for an all-day one. */
  length: number;
  cancelled: boolean;
  recurrenceId?: number;
  rrule?: string;
  exInstants: Set<number>;
  exDays: Set<string>;
}

function readBlock(lines: ContentLine[], sourceId: string): Block | null {
  const first = (name: string) => lines.find((l) => l.name === name);
  const dtstart = first('DTSTART');
  const start = dtstart && parseIcsTime(dtstart.value, dtstart.params.TZID);
  if (!start) return null;
  const startAt = instant(start);
  const read = (l: ContentLine | undefined) => (l ? parseIcsTime(l.value, l.params.TZID, start.zone) : null);
  const dtend = read(first('DTEND'));
  const duration = first('DURATION');
  const exact = duration ? parseDuration(duration.value) : null;
  let length: number;
  if (start.allDay) {
    length = dtend ? Math.max(0, Math.round((instant(dtend) - startAt) / DAY_MS)) : exact !== null ? Math.max(0, Math.round(exact / DAY_MS)) : 1;
  } else {
    length = dtend ? Math.max(0, instant(dtend) - startAt) : Math.max(0, exact ?? 0);
  }
  const exInstants = new Set<number>();
  const exDays = new Set<string>();
  for (const line of lines) {
    if (line.name !== 'EXDATE') continue;
    for (const item of line.value.split(',')) {
      const t = parseIcsTime(item, line.params.TZID, start.zone);
      if (!t) continue;
      if (t.allDay) exDays.add(civilDay(t.civil));
      else exInstants.add(instant(t));
    }
  }
  const summary = first('SUMMARY');
  const location = first('LOCATION');
  const uid = first('UID')?.value || `nouid-${stableHash(`${sourceId}|${dtstart.value}|${summary?.value ?? ''}`)}`;
  const recurrenceId = read(first('RECURRENCE-ID'));
  const rrule = first('RRULE')?.value;
  return {
    uid,
    title: summary ? unescapeText(summary.value) : 'Event',
    ...(location && { location: unescapeText(location.value) }),
    start,
    startAt,
    length,
    cancelled: first('STATUS')?.value.toUpperCase() === 'CANCELLED',
    ...(recurrenceId && { recurrenceId: instant(recurrenceId) }),
    ...(rrule !== undefined && { rrule }),
    exInstants,
    exDays,
  };
}

function occurrence(block: Block, at: number, id: string, sourceId: string): CalendarEvent {
  const end = block.start.allDay
    ? localIso(instantOf(addDays(civilAt(at, 'local'), block.length), 'local'))
    : localIso(at + block.length);
  return {
    id,
    title: block.title,
    start: localIso(at),
    end,
    allDay: block.start.allDay,
    sourceId,
    ...(block.location !== undefined && { location: block.location }),
  };
}

/**
 * The feed's events by local day. Recurring events are expanded from local midnight yesterday
 * to local midnight `days` days after today; single events and moved occurrences are kept
 * whatever their date. A multi-day event is filed on its first day.
 */
export function parseIcsFeed(text: string, sourceId: string, now: Date = new Date(), days = 120): EventsByDay {
  const today = civilAt(now.getTime(), 'local');
  const yesterday = addDays({ ...today, h: 0, mi: 0, s: 0 }, -1);
  const windowStart = instantOf(yesterday, 'local');
  const windowEnd = instantOf(addDays(yesterday, days + 1), 'local');
  const blocks = eventBlocks(text)
    .map((lines) => readBlock(lines, sourceId))
    .filter((b): b is Block => b !== null);
  // Moved or cancelled occurrences, cancelled ones included so that theirs disappear.
  const overridden = new Set(blocks.filter((b) => b.recurrenceId !== undefined).map((b) => `${b.uid}|${b.recurrenceId}`));
  const filer = new DayFiler();
  const emit = (block: Block, at: number, id: string) => filer.add(localDay(at), occurrence(block, at, id, sourceId));
  for (const block of blocks) {
    if (block.cancelled) continue;
    if (block.recurrenceId !== undefined) {
      emit(block, block.startAt, `${block.uid}#${localIso(block.recurrenceId)}`);
      continue;
    }
    const { zone } = block.start;
    const rule = block.rrule === undefined ? null : parseRule(block.rrule, (until) => {
      const t = parseIcsTime(until, undefined, zone);
      if (!t) return null;
      // A date as the end takes in the whole of that day.
      return t.allDay ? instantOf(addDays(t.civil, 1), zone) - 1 : instant(t);
    });
    if (!rule) {
      emit(block, block.startAt, block.uid);
      continue;
    }
    const windowStartDay = civilAt(windowStart, zone);
    let k = 0;
    for (const at of expandRecurrence(block.start.civil, zone, rule, windowStart, windowEnd, windowStartDay)) {
      if (block.exInstants.has(at) || block.exDays.has(civilDay(civilAt(at, zone)))) continue;
      if (overridden.has(`${block.uid}|${at}`)) continue;
      emit(block, at, k === 0 ? block.uid : `${block.uid}#${localIso(at)}`);
      k++;
    }
  }
  return filer.done();
}

