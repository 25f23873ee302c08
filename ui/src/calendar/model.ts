// The calendar as every view reads it: event occurrences by local day, in local wall-clock
// times, from the iCal feeds and from Google; and the pure rules over it.
import type * as bridge from '../bridge/commands';
import { MONTH_SHORT, WEEKDAY_SHORT, time12 } from '../shared/timeText';
import { DAY_MS, addDays, civil, civilAt, instantOf, localDay, localIso } from './civil';

export type Rsvp = NonNullable<bridge.GcalEvent['rsvp']>;
const RSVPS: readonly string[] = ['accepted', 'declined', 'tentative', 'needsAction'];

export interface CalendarEvent {
  id: string;
  title: string;
  /** Local ISO times, "YYYY-MM-DDTHH:MM:SS"; local midnights for all-day events. */
  start: string;
  end: string;
  allDay: boolean;
  /** A `CalendarSource` id, or "google:" and the Google calendar's id. */
  sourceId: string;
  source?: 'google';
  location?: string;
  organizer?: string;
  rsvp?: Rsvp;
  attendeeCount?: number;
  meetUrl?: string;
  calendarColor?: string;
}

/** Day key "YYYY-MM-DD" to that day's events sorted by `start`; no empty days. */
export type EventsByDay = Readonly<Record<string, readonly CalendarEvent[]>>;

export interface CalendarSource {
  id: string;
  name: string;
  url: string;
  color: string;
  enabled: boolean;
}

export interface SourceSyncStatus {
  at: number;
  ok: boolean;
  count: number;
  error?: string;
}

/** One event of the core's Google sync, its answer to an invite as any text until checked. */
export interface GcalEvent extends Omit<bridge.GcalEvent, 'rsvp'> {
  rsvp?: string;
}

/** What the calendar takes from a Google sync result. */
export interface GcalSyncResult extends Pick<bridge.GcalSyncResult, 'failedCalendarIds' | 'syncedAt'> {
  events: GcalEvent[];
}

export const isGoogle = (e: CalendarEvent) => e.source === 'google';
export const isColour = (v: unknown): v is string => typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v);

// Invisible and direction-changing characters that a title could use to hide or reorder text.
const HIDDEN = /[\u200B-\u200F\u202A-\u202E\u2060-\u2064\u2066-\u2069\u061C\uFEFF\u00AD]/g;
// eslint-disable-next-line no-control-regex
const CONTROLS = /[\u0000-\u001F\u007F-\u009F]/g;

/** Visible text on one line, at most `max` code points ("…" as the last when cut). */
export function cleanText(text: string | null | undefined, max: number): string {
  const cleaned = (text ?? '').replace(HIDDEN, '').replace(CONTROLS, ' ').replace(/\s+/gu, ' ').trim();
  const points = Array.from(cleaned);
  if (points.length <= max) return cleaned;
  return `${points.slice(0, Math.max(0, max - 1)).join('')}…`;
}

export type UrlCheck = { url: string } | { error: string };

/** A feed address as the user pasted it, normalised to https; plain http is refused. */
export function validateIcalUrl(text: string): UrlCheck {
  let url = text.trim();
  if (!url) return { error: 'Paste the iCal address' };
  url = url.replace(/^webcals:\/\//i, 'https://').replace(/^webcal:\/\//i, 'https://');
  // The secret address is the feed's key: it never travels unencrypted.
  if (!/^https:\/\//i.test(url)) return { error: 'The address must start with https:// or webcal://' };
  try {
    new URL(url);
  } catch {
    return { error: "That doesn't look like a web address" };
  }
  return { url };
}

const byStart = (a: CalendarEvent, b: CalendarEvent) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0);

/** Files each event under its day, keeping every day's list sorted. */
export class DayFiler {
  private readonly days: Record<string, CalendarEvent[]> = {};
  add(day: string, event: CalendarEvent): void {
    (this.days[day] ??= []).push(event);
  }
  addAll(events: EventsByDay): void {
    for (const [day, list] of Object.entries(events)) for (const e of list) this.add(day, e);
  }
  done(): EventsByDay {
    for (const list of Object.values(this.days)) list.sort(byStart);
    return this.days;
  }
}

export function mergeEvents(...maps: EventsByDay[]): EventsByDay {
  const filer = new DayFiler();
  for (const map of maps) filer.addAll(map);
  return filer.done();
}

export function filterEvents(events: EventsByDay, keep: (e: CalendarEvent) => boolean): EventsByDay {
  const out: Record<string, CalendarEvent[]> = {};
  for (const [day, list] of Object.entries(events)) {
    const kept = list.filter(keep);
    if (kept.length) out[day] = kept;
  }
  return out;
}

const dupKey = (e: CalendarEvent) => `${e.title.trim().toLowerCase()}|${e.start}|${e.end}`;

/** Feed events that Google also has on that day go; the same map when none does. */
export function dropDuplicatesOfGoogle(events: EventsByDay): EventsByDay {
  let out: Record<string, readonly CalendarEvent[]> | null = null;
  for (const [day, list] of Object.entries(events)) {
    const google = new Set(list.filter(isGoogle).map(dupKey));
    if (!google.size) continue;
    const kept = list.filter((e) => isGoogle(e) || !google.has(dupKey(e)));
    if (kept.length === list.length) continue;
    out ??= { ...events };
    out[day] = kept;
  }
  return out ?? events;
}

/** "YYYY-MM-DD" as local midnight; NaN unless it is a real date. */
export function parseDay(text: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  const c = m && civil(Number(m[1]), Number(m[2]), Number(m[3]));
  return c ? instantOf(c, 'local') : NaN;
}

/** "YYYY-MM-DDTHH:MM:SS" as a local time; NaN unless it is a real one. */
export function parseLocalIso(text: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/.exec(text);
  const c = m && civil(...(m.slice(1).map(Number) as [number, number, number, number, number, number]));
  return c ? instantOf(c, 'local') : NaN;
}

// RFC 3339 as the calendar service writes it: a date-time with a zone offset or Z.
const RFC3339 = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|[+-]\d{2}:\d{2})$/i;

function parseInstant(text: string): number {
  const m = RFC3339.exec(text);
  const c = m && civil(...(m.slice(1, 7).map(Number) as [number, number, number, number, number, number]));
  if (!m || !c) return NaN;
  const zone = m[8]!.toUpperCase();
  const offset = zone === 'Z' ? 0 : (zone[0] === '-' ? -1 : 1) * (Number(zone.slice(1, 3)) * 60 + Number(zone.slice(4))) * 60_000;
  return instantOf(c, 'UTC') - offset + Math.round(Number(m[7] ?? 0) * 1000);
}

/** The Google events as model records, an all-day event on each of its days (at most 14). */
export function googleEventsByDay(events: readonly GcalEvent[]): EventsByDay {
  const filer = new DayFiler();
  for (const g of events) {
    const read = g.allDay ? parseDay : parseInstant;
    const start = read(g.start);
    if (!Number.isFinite(start)) continue;
    const parsedEnd = read(g.end);
    const end = Number.isFinite(parsedEnd) ? parsedEnd : start;
    const event: CalendarEvent = {
      id: g.id,
      title: g.title,
      start: localIso(start),
      end: localIso(end),
      allDay: g.allDay,
      sourceId: `google:${g.calendarId}`,
      source: 'google',
      ...(g.location !== undefined && { location: g.location }),
      ...(g.organizer !== undefined && { organizer: g.organizer }),
      ...(g.rsvp !== undefined && RSVPS.includes(g.rsvp) && { rsvp: g.rsvp as Rsvp }),
      ...(typeof g.attendeeCount === 'number' && { attendeeCount: g.attendeeCount }),
      ...(typeof g.meetUrl === 'string' && g.meetUrl.startsWith('https://') && { meetUrl: g.meetUrl }),
      ...(isColour(g.calendarColor) && { calendarColor: g.calendarColor }),
    };
    const days = g.allDay ? Math.max(1, Math.min(14, Math.round((end - start) / DAY_MS))) : 1;
    const first = civilAt(start, 'local');
    for (let i = 0; i < days; i++) filer.add(localDay(instantOf(addDays(first, i), 'local')), event);
  }
  return filer.done();
}

export const JOIN_LEAD_MS = 15 * 60_000;

export function isJoinable(event: CalendarEvent, now: number): boolean {
  if (!event.meetUrl || event.allDay || event.rsvp === 'declined') return false;
  return parseLocalIso(event.start) - JOIN_LEAD_MS <= now && now < parseLocalIso(event.end);
}

export const SOON_MS = 2 * 3_600_000;

/** Whether Google should sync often: the widget is up, or a timed event runs in the next 2 hours. */
export function hasEventSoon(events: EventsByDay, widgetShown: boolean, now: number): boolean {
  if (widgetShown) return true;
  const horizon = now + SOON_MS;
  const days = new Set([localDay(now), localDay(horizon)]);
  for (const day of days) {
    for (const e of events[day] ?? []) {
      if (!e.allDay && parseLocalIso(e.start) <= horizon && parseLocalIso(e.end) > now) return true;
    }
  }
  return false;
}

/** "Tue, Mar 4" for an all-day event; "Tue 9:30 AM" for a timed one; "" when unreadable. */
export function eventWhenLabel(event: CalendarEvent): string {
  const t = parseLocalIso(event.start);
  if (!Number.isFinite(t)) return '';
  const d = new Date(t);
  return event.allDay
    ? `${WEEKDAY_SHORT[d.getDay()]}, ${MONTH_SHORT[d.getMonth()]} ${d.getDate()}`
    : `${WEEKDAY_SHORT[d.getDay()]} ${time12(d.getHours(), d.getMinutes())}`;
}

export function inviteAlertText(event: CalendarEvent, when: string): { hero: string; sub: string } {
  return {
    hero: cleanText(event.organizer, 28) || "You're invited",
    sub: cleanText(`${cleanText(event.title, 52)} · ${when}`, 80),
  };
}

/** The number of records over all days. */
export const eventCount = (events: EventsByDay) =>
  Object.values(events).reduce((n, list) => n + list.length, 0);
