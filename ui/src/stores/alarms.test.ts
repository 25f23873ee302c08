import { beforeEach, describe, expect, it } from 'vitest';

import { ALARMS_KEY, createAlarmStore } from './alarms';
import { createReminderStore, REMINDERS_KEY } from './reminders';

const ids = () => {
  let n = 0;
  return () => `id-${++n}`;
};
const alarms = () => createAlarmStore({ newId: ids(), isOwner: () => true });
const reminders = () => createReminderStore({ newId: ids(), isOwner: () => true });

beforeEach(() => localStorage.clear());

describe('alarms', () => {
  it('adds with a new id, "Alarm" for an empty label, and refuses a time that is not HH:MM', () => {
    const store = alarms();
    const add = (time: string, label: string) =>
      store.getState().addAlarm({ time, label, enabled: true, days: [] });
    expect(add('07:30', '  ')).toBe('id-1');
    expect(add('23:05', ' Gym ')).toBe('id-2');
    for (const bad of ['7:30', '24:00', '12:60', '']) expect(add(bad, 'x')).toBeNull();
    expect(store.getState().alarms).toEqual([
      { id: 'id-1', time: '07:30', label: 'Alarm', enabled: true, days: [] },
      { id: 'id-2', time: '23:05', label: 'Gym', enabled: true, days: [] },
    ]);
  });

  it('switches off and deletes any alarm, the first one included, and nothing else', () => {
    const store = alarms();
    for (const time of ['06:15', '07:30', '23:00']) {
      store.getState().addAlarm({ time, label: '', enabled: true, days: [] });
    }
    store.getState().toggleAlarm('id-1');
    expect(store.getState().alarms.map((a) => a.enabled)).toEqual([false, true, true]);
    store.getState().deleteAlarm('id-1');
    store.getState().deleteAlarm('nope');
    expect(store.getState().alarms.map((a) => a.id)).toEqual(['id-2', 'id-3']);
    expect(JSON.parse(localStorage.getItem(ALARMS_KEY)!).state.alarms).toHaveLength(2);
  });

  it('loads stored alarms with defaults for missing fields and drops unusable ones', () => {
    localStorage.setItem(ALARMS_KEY, JSON.stringify({
      version: 0,
      state: { alarms: [
        { id: 'a', time: '08:00' },
        { id: 'b', time: '8 am', label: 'x' },
        { time: '09:00' },
        { id: 'c', time: '09:00', label: 'Run', enabled: false, days: ['Mon', 'Funday'] },
      ] },
    }));
    expect(alarms().getState().alarms).toEqual([
      { id: 'a', time: '08:00', label: 'Alarm', enabled: true, days: [] },
      { id: 'c', time: '09:00', label: 'Run', enabled: false, days: ['Mon'] },
    ]);
  });
});

describe('reminders', () => {
  it('adds trimmed text, refuses an empty text or an unreadable time, marks done and deletes', () => {
    const store = reminders();
    expect(store.getState().addReminder('  Call the dentist ', '2025-03-01T09:00:00.000Z')).toBe('id-1');
    expect(store.getState().addReminder('   ', '2025-03-01T09:00:00.000Z')).toBeNull();
    expect(store.getState().addReminder('Later', 'tomorrow')).toBeNull();
    store.getState().addReminder('Water plants', '2025-03-02T09:00:00.000Z');
    store.getState().markDone('id-1');
    store.getState().deleteReminder('id-2');
    expect(store.getState().reminders).toEqual([
      { id: 'id-1', text: 'Call the dentist', datetime: '2025-03-01T09:00:00.000Z', done: true },
    ]);
    expect(JSON.parse(localStorage.getItem(REMINDERS_KEY)!).state.reminders).toHaveLength(1);
  });
});
