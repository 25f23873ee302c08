import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { ALARMS_KEY, createAlarmStore } from './alarms';
import { createPomodoroStore, POMODORO_KEY } from './focusTimer';
import { followLintelStores, registerLintelStore } from './lintelOwned';
import { createReminderStore, REMINDERS_KEY } from './reminders';

beforeEach(() => localStorage.clear());

describe('the lintel owns the focus timer, alarms and reminders', () => {
  let unfollow = () => {};
  afterEach(() => unfollow());

  it('another window never writes them and follows the lintel writes', async () => {
    const lintel = {
      timer: createPomodoroStore({ isOwner: () => true }),
      alarms: createAlarmStore({ isOwner: () => true }),
      reminders: createReminderStore({ isOwner: () => true }),
    };
    const other = {
      timer: createPomodoroStore({ isOwner: () => false }),
      alarms: createAlarmStore({ isOwner: () => false }),
      reminders: createReminderStore({ isOwner: () => false }),
    };
    registerLintelStore(POMODORO_KEY, other.timer);
    registerLintelStore(ALARMS_KEY, other.alarms);
    registerLintelStore(REMINDERS_KEY, other.reminders);
    unfollow = followLintelStores();

    lintel.timer.getState().start();
    // The other window's own copy still thinks it runs; what it does must not reach the record.
    other.timer.getState().start();
    lintel.timer.getState().pause();
    other.timer.getState().tick();
    other.alarms.getState().addAlarm({ time: '06:00', label: '', enabled: true, days: [] });
    expect(JSON.parse(localStorage.getItem(POMODORO_KEY)!).state.isRunning).toBe(false);
    expect(localStorage.getItem(ALARMS_KEY)).toBeNull();

    lintel.alarms.getState().addAlarm({ time: '07:30', label: 'Up', enabled: true, days: [] });
    lintel.reminders.getState().addReminder('Dentist', '2025-03-01T09:00:00.000Z');
    for (const key of [POMODORO_KEY, ALARMS_KEY, REMINDERS_KEY]) {
      window.dispatchEvent(new StorageEvent('storage', { key }));
    }
    await Promise.resolve();
    expect(other.timer.getState()).toMatchObject({ isRunning: false, secondsLeft: 1500 });
    expect(other.alarms.getState().alarms.map((a) => a.label)).toEqual(['Up']);
    expect(other.reminders.getState().reminders.map((r) => r.text)).toEqual(['Dentist']);
  });
});
