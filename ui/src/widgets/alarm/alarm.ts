// The alarm list's order, its 12-hour times and the countdown to an alarm's next ring.
import type { Alarm } from '../../stores/alarms';
import { time12 } from '../../shared/timeText';

const parts = (time: string): [number, number] => {
  const [h, m] = time.split(':').map(Number);
  return [h ?? 0, m ?? 0];
};

/** By time of day; the two-digit form makes text order the order of the day. */
export const sortedAlarms = (alarms: readonly Alarm[]): Alarm[] =>
  [...alarms].sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : 0));

/** "07:30" as "7:30 AM". */
export const alarmTime12 = (time: string) => time12(...parts(time));

/**
 * The next moment the clock reads `time`: today's, or tomorrow's when today's is now or past.
 * Tomorrow is found on the calendar, so a day with a clock change has its own length.
 */
export function nextOccurrence(time: string, now: Date): Date {
  const [h, m] = parts(time);
  const at = new Date(now);
  at.setHours(h, m, 0, 0);
  if (at.getTime() <= now.getTime()) {
    at.setDate(at.getDate() + 1);
    at.setHours(h, m, 0, 0);
  }
  return at;
}

/** "In 1h 0m", or "In 58m" under an hour; whole hours and minutes, cut down. */
export function countdownText(time: string, now: Date): string {
  const minutes = Math.floor((nextOccurrence(time, now).getTime() - now.getTime()) / 60_000);
  const h = Math.floor(minutes / 60);
  return h >= 1 ? `In ${h}h ${minutes % 60}m` : `In ${minutes}m`;
}

/**
 * Milliseconds until just past the clock's next full minute: a countdown cut down to whole
 * minutes changes the moment a minute begins.
 */
export const untilNextMinute = (now: Date) => 60_000 - (now.getSeconds() * 1000 + now.getMilliseconds()) + 1;
