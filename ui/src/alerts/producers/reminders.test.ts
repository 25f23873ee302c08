import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import type { Reminder } from '../../stores/reminders';
import { testContext } from '../testContext';
import { REMINDER_CHECK_MS, startReminderTask } from './reminders';

describe('the reminder task', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ now: Date.parse('2025-03-01T09:00:00.000Z') });
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  it('announces each due reminder once per run, not a done or a future one', () => {
    const reminders: Reminder[] = [
      { id: 'due', text: 'Call the dentist', datetime: '2025-03-01T08:59:00.000Z', done: false },
      { id: 'done', text: 'Old', datetime: '2025-03-01T08:00:00.000Z', done: true },
      { id: 'soon', text: 'Stretch', datetime: '2025-03-01T09:00:20.000Z', done: false },
      { id: 'bad', text: 'Never', datetime: 'someday', done: false },
    ];
    const ctx = testContext();
    const stop = startReminderTask(ctx, { getState: () => ({ reminders }) });
    vi.advanceTimersByTime(REMINDER_CHECK_MS * 3);
    stop();
    expect(ctx.offered.map((a) => a.id)).toEqual(['reminder-due', 'reminder-soon']);
    expect(ctx.offered[0]).toEqual({ type: 'alert', id: 'reminder-due', kind: 'reminder', label: 'Reminder',
      hero: 'Call the dentist', heroKind: 'text', accent: '#0A84FF', glyph: { kind: 'bell', small: true }, ttl: 15_000 });
  });
});
