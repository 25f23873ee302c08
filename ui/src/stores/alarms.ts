// The user's alarms; the alarm alerts ring them.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { ownedStorage, ownsLintelStores, registerLintelStore } from './lintelOwned';
import { isRecord } from './persisted';

export const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;
export type Weekday = (typeof WEEKDAYS)[number];

export interface Alarm {
  id: string;
  /** "HH:MM", 24-hour, as a time field gives it. */
  time: string;
  label: string;
  enabled: boolean;
  /** Empty means every day. */
  days: Weekday[];
}

export interface AlarmState {
  alarms: Alarm[];
  /** Appends the alarm with a new id, which it returns; null when the time is not HH:MM. */
  addAlarm(alarm: Omit<Alarm, 'id'>): string | null;
  toggleAlarm(id: string): void;
  deleteAlarm(id: string): void;
}

export const ALARMS_KEY = 'tirvane-alarms';
export const ALARMS_VERSION = 0;
export const DEFAULT_ALARM_LABEL = 'Alarm';

export const isAlarmTime = (time: unknown): time is string =>
  typeof time === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(time);
const isWeekday = (v: unknown): v is Weekday => WEEKDAYS.includes(v as Weekday);
const labelOf = (label: unknown) =>
  typeof label === 'string' && label.trim() !== '' ? label.trim() : DEFAULT_ALARM_LABEL;

/** A stored alarm with its defaults filled in, or null when it has no id or no usable time. */
function alarmOf(stored: unknown): Alarm | null {
  if (!isRecord(stored) || typeof stored.id !== 'string' || !isAlarmTime(stored.time)) return null;
  return {
    id: stored.id,
    time: stored.time,
    label: labelOf(stored.label),
    enabled: typeof stored.enabled === 'boolean' ? stored.enabled : true,
    days: Array.isArray(stored.days) ? stored.days.filter(isWeekday) : [],
  };
}

export function sanitiseAlarms(stored: unknown): Partial<Pick<AlarmState, 'alarms'>> {
  if (!isRecord(stored) || !Array.isArray(stored.alarms)) return {};
  return { alarms: stored.alarms.map(alarmOf).filter((a): a is Alarm => a !== null) };
}

export interface ListStoreOptions {
  newId?: () => string;
  isOwner?: () => boolean;
}

export function createAlarmStore({ newId = () => crypto.randomUUID(), isOwner = ownsLintelStores }: ListStoreOptions = {}) {
  return create<AlarmState>()(
    persist(
      (set, get) => ({
        alarms: [],
        addAlarm: (alarm) => {
          if (!isAlarmTime(alarm.time)) return null;
          const id = newId();
          const added: Alarm = {
            id,
            time: alarm.time,
            label: labelOf(alarm.label),
            enabled: alarm.enabled,
            days: alarm.days.filter(isWeekday),
          };
          set({ alarms: [...get().alarms, added] });
          return id;
        },
        toggleAlarm: (id) =>
          set({ alarms: get().alarms.map((a) => (a.id === id ? { ...a, enabled: !a.enabled } : a)) }),
        deleteAlarm: (id) => set({ alarms: get().alarms.filter((a) => a.id !== id) }),
      }),
      {
        name: ALARMS_KEY,
        version: ALARMS_VERSION,
        storage: ownedStorage<Partial<AlarmState>>(isOwner),
        partialize: ({ alarms }) => ({ alarms }),
        merge: (stored, current) => ({ ...current, ...sanitiseAlarms(stored) }),
      },
    ),
  );
}

export const useAlarmStore = createAlarmStore();
registerLintelStore(ALARMS_KEY, useAlarmStore);
