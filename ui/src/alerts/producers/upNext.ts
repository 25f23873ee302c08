// "Up next": each event of today and tomorrow announced once, within the lead time before it.
import type { CalendarEvent, EventsByDay } from '../../settings/bindings';
import { cleanText } from '../../settings/bindings';
import type { AppAlert } from '../types';
import { every, type Stop, type TaskContext } from './context';

export const UP_NEXT_CHECK_MS = 60_000;
const MONTHS = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

const two = (n: number) => String(n).padStart(2, '0');
const dayKey = (d: Date) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

/** A local ISO time as an instant, or NaN. */
export function localTime(iso: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(iso);
  if (!m) return NaN;
  const [, y, mo, d, h, mi, s] = m.map(Number) as number[];
  return new Date(y!, mo! - 1, d!, h!, mi!, s ?? 0).getTime();
}

/** The hero and its unit for an event v minutes away. */
export function upNextHero(v: number): { hero: string; unit?: string; heroKind: 'number' | 'text' } {
  const f = Math.round(v);
  if (f === 0) return { hero: 'Now', heroKind: 'text' };
  if (f < 60) return { hero: String(f), unit: 'm', heroKind: 'number' };
  const minutes = f % 60;
  return { hero: `${Math.floor(f / 60)}h`, ...(minutes ? { unit: ` ${minutes}m` } : {}), heroKind: 'number' };
}

export function upNextAlert(event: CalendarEvent, start: number, v: number): AppAlert {
  const title = cleanText(event.title, 60);
  const when = new Date(start);
  const time = Number.isFinite(start) ? `${when.getHours()}:${two(when.getMinutes())}` : '';
  return {
    type: 'alert',
    id: `cal-${event.id}`,
    kind: 'calendar',
    label: 'Up next',
    ...upNextHero(v),
    sub: time ? `${title} · ${time}` : title,
    accent: '#FF453A',
    glyph: { kind: 'dateTile', month: MONTHS[when.getMonth()]!, day: when.getDate() },
    ...(event.meetUrl ? { actions: [{ id: 'join', label: 'Join', primary: true }] } : {}),
    ttl: 25_000,
  };
}

/**
 * One pass. `announced` maps each announced id to its start; an id is forgotten only once its
 * event has started, so an event just after midnight is not announced a second time.
 */
export function upNextPass(announced: Map<string, number>, events: EventsByDay, leadMinutes: number, now: number): AppAlert[] {
  for (const [id, start] of announced) if (start <= now) announced.delete(id);
  const today = new Date(now);
  const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1);
  const alerts: AppAlert[] = [];
  for (const key of [dayKey(today), dayKey(tomorrow)]) {
    for (const event of events[key] ?? []) {
      if (event.allDay || event.rsvp === 'declined' || announced.has(event.id)) continue;
      const start = localTime(event.start);
      const v = (start - now) / 60_000;
      if (!(v >= 0 && v <= leadMinutes)) continue;
      announced.set(event.id, start);
      alerts.push(upNextAlert(event, start, v));
    }
  }
  return alerts;
}

export interface EventSource {
  getState(): { events: EventsByDay };
}

export function startUpNextTask(ctx: TaskContext, calendar: EventSource): Stop {
  const announced = new Map<string, number>();
  const unregister = ctx.actions.register('calendar', (action, item) => {
    if (action !== 'join') return;
    const id = item.id.replace(/^cal-/, '');
    const event = Object.values(calendar.getState().events)
      .flat()
      .find((e) => e.id === id);
    if (event?.meetUrl) void ctx.call('gcal_open_meeting', { url: event.meetUrl }).catch(() => {});
  });
  const stop = every(UP_NEXT_CHECK_MS, () => {
    for (const alert of upNextPass(announced, calendar.getState().events, ctx.settings().calendarNotifyBefore, ctx.now())) ctx.enqueue(alert);
  });
  return () => {
    stop();
    unregister();
  };
}
