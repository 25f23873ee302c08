// The next-event pill's text: the first timed event of the coming 30 minutes.
import { dayKey } from '../../shared/timeText';
import type { EventsByDay } from './sources';

export const SOON_MS = 30 * 60_000;
export const TITLE_MAX = 14;

/** "YYYY-MM-DDTHH:MM:SS" in local time; NaN when it is not one. */
export function localIsoTime(text: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?/.exec(text);
  if (!m) return NaN;
  const [, y, mo, d, h, mi, s] = m.map(Number) as number[];
  return new Date(y!, mo! - 1, d, h, mi, s || 0).getTime();
}

/** Longer than 14 characters: the first 13 and "…". Counted in code points, so no emoji is cut. */
export function cutTitle(title: string): string {
  const chars = Array.from(title);
  return chars.length > TITLE_MAX ? `${chars.slice(0, TITLE_MAX - 1).join('')}…` : title;
}

/**
 * "{title} · {minutes}m" for the earliest event that starts after now and at most 30 minutes
 * away, or null. Tomorrow's events count too when those 30 minutes cross midnight.
 */
export function nextEventText(events: EventsByDay, now: Date): string | null {
  const t = now.getTime();
  const days = new Set([dayKey(now), dayKey(new Date(t + SOON_MS))]);
  let best: { start: number; title: string } | null = null;
  for (const day of days) {
    for (const event of events[day] ?? []) {
      if (event.allDay) continue;
      const start = localIsoTime(event.start);
      if (!(start > t && start - t <= SOON_MS)) continue;
      if (!best || start < best.start) best = { start, title: event.title };
    }
  }
  if (!best) return null;
  const minutes = Math.max(1, Math.round((best.start - t) / 60_000));
  return `${cutTitle(best.title)} · ${minutes}m`;
}
