// The calendar widget's texts and layout: the month grid's cells, the day's heading, the listed
// items and the reminder form's preset time.
import { DAY_MS, civil, civilAt, instantOf, localDay } from '../../calendar/civil';
import { parseDay, parseLocalIso, type CalendarEvent, type CalendarSource, type EventsByDay } from '../../calendar/model';
import type { Reminder } from '../../stores/reminders';
import { MONTH_SHORT, WEEKDAY_SHORT, time12, two } from '../../shared/timeText';

export const MAX_EVENTS = 6;
export const DEFAULT_COLOUR = '#3B82F6';
export const REMINDER_COLOUR = '#FF9500';
export const WEEKDAY_INITIALS = ['S', 'M', 'T', 'W', 'T', 'F', 'S'] as const;

/** "Today", "Tomorrow", "Yesterday", else "Tue, Mar 4". */
export function dayLabel(day: string, now: number): string {
  const t = parseDay(day);
  if (!Number.isFinite(t)) return day;
  const diff = Math.round((t - parseDay(localDay(now))) / DAY_MS);
  if (diff === 0) return 'Today';
  if (diff === 1) return 'Tomorrow';
  if (diff === -1) return 'Yesterday';
  const d = new Date(t);
  return `${WEEKDAY_SHORT[d.getDay()]}, ${MONTH_SHORT[d.getMonth()]} ${d.getDate()}`;
}

export const countText = (n: number) => (n === 0 ? 'No events' : n === 1 ? '1 event' : `${n} events`);

export interface Month {
  y: number;
  /** 1–12. */
  mo: number;
}

export const monthOf = (day: string): Month => ({ y: Number(day.slice(0, 4)), mo: Number(day.slice(5, 7)) });
export const stepMonth = ({ y, mo }: Month, n: number): Month => {
  const total = y * 12 + mo - 1 + n;
  return { y: Math.floor(total / 12), mo: (total % 12) + 1 };
};

/** The grid's cells, Sunday first: blanks (null) before the 1st and after the last day to fill the week. */
export function monthCells({ y, mo }: Month): (string | null)[] {
  const first = new Date(y, mo - 1, 1).getDay();
  const len = new Date(y, mo, 0).getDate();
  const cells: (string | null)[] = Array.from({ length: first }, () => null);
  for (let d = 1; d <= len; d++) cells.push(`${y}-${two(mo)}-${two(d)}`);
  while (cells.length % 7) cells.push(null);
  return cells;
}

export const reminderDay = (r: Reminder) => localDay(Date.parse(r.datetime));

/** The days with something on them: an event, or a reminder not yet done. */
export function busyDays(events: EventsByDay, reminders: readonly Reminder[]): Set<string> {
  const days = new Set(Object.keys(events));
  for (const r of reminders) if (!r.done) days.add(reminderDay(r));
  return days;
}

export type Item =
  | { kind: 'event'; at: number; event: CalendarEvent }
  | { kind: 'reminder'; at: number; reminder: Reminder };

/** The day's first six events and its pending reminders, by start. */
export function dayItems(day: string, events: EventsByDay, reminders: readonly Reminder[]): Item[] {
  const items: Item[] = (events[day] ?? [])
    .slice(0, MAX_EVENTS)
    .map((event) => ({ kind: 'event', at: parseLocalIso(event.start), event }));
  for (const reminder of reminders) {
    if (!reminder.done && reminderDay(reminder) === day) {
      items.push({ kind: 'reminder', at: Date.parse(reminder.datetime), reminder });
    }
  }
  return items.sort((a, b) => a.at - b.at);
}

const clock = (t: number) => {
  const d = new Date(t);
  return time12(d.getHours(), d.getMinutes());
};

/** "All day", or "9:00 AM – 9:30 AM". */
export function timeLine(event: CalendarEvent): string {
  if (event.allDay) return 'All day';
  const start = parseLocalIso(event.start);
  const end = parseLocalIso(event.end);
  return Number.isFinite(end) && end !== start ? `${clock(start)} – ${clock(end)}` : clock(start);
}

export const reminderTime = (r: Reminder) => clock(Date.parse(r.datetime));

export function eventColour(event: CalendarEvent, sources: readonly CalendarSource[]): string {
  return event.calendarColor ?? sources.find((s) => s.id === event.sourceId)?.color ?? DEFAULT_COLOUR;
}

/**
 * The form's preset: the next full hour. On a day where that hour has passed or falls on the
 * next day (after 23:00 today), the day's last minute instead, so that a reminder is never set
 * in the past unasked.
 */
export function presetTime(day: string, now: number): string {
  const next = civilAt(now + 3_600_000, 'local');
  const preset = `${two(next.h)}:00`;
  const at = reminderInstant(day, preset);
  if (at !== null && at > now) return preset;
  const today = localDay(now);
  return day >= today ? '23:59' : preset;
}

/** The local time on that day as an instant; null when the day or time is unreadable. */
export function reminderInstant(day: string, time: string): number | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  const t = /^(\d{2}):(\d{2})$/.exec(time);
  const c = d && t && civil(Number(d[1]), Number(d[2]), Number(d[3]), Number(t[1]), Number(t[2]));
  return c ? instantOf(c, 'local') : null;
}

export const todayKey = (now: number) => localDay(now);
export const isPastDay = (day: string, now: number) => day < localDay(now);
