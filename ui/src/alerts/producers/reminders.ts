// Reminders that fell due, each once in this run of the page.
import type { Reminder } from '../../stores/reminders';
import type { AppAlert } from '../types';
import { every, type Stop, type TaskContext } from './context';

export const REMINDER_CHECK_MS = 30_000;

export function dueReminders(
  announced: ReadonlySet<string>,
  reminders: readonly Reminder[],
  now: number,
): { announced: Set<string>; alerts: AppAlert[] } {
  const next = new Set(announced);
  const alerts: AppAlert[] = [];
  for (const r of reminders) {
    if (r.done || next.has(r.id) || !(Date.parse(r.datetime) <= now)) continue;
    next.add(r.id);
    alerts.push({
      type: 'alert',
      id: `reminder-${r.id}`,
      kind: 'reminder',
      label: 'Reminder',
      hero: r.text,
      heroKind: 'text',
      accent: '#0A84FF',
      glyph: { kind: 'bell', small: true },
      ttl: 15_000,
    });
  }
  return { announced: next, alerts };
}

export interface ReminderSource {
  getState(): { reminders: readonly Reminder[] };
}

export function startReminderTask(ctx: TaskContext, reminders: ReminderSource): Stop {
  let announced: Set<string> = new Set();
  return every(REMINDER_CHECK_MS, () => {
    const step = dueReminders(announced, reminders.getState().reminders, ctx.now());
    announced = step.announced;
    for (const alert of step.alerts) ctx.enqueue(alert);
  });
}
