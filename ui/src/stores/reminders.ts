// Reminders set from the calendar widget; the reminder alerts announce them when due.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import type { ListStoreOptions } from './alarms';
import { ownedStorage, ownsLintelStores, registerLintelStore } from './lintelOwned';
import { isRecord } from './persisted';

export interface Reminder {
  id: string;
  text: string;
  /** The moment, as an ISO 8601 text in UTC. */
  datetime: string;
  done: boolean;
}

export interface ReminderState {
  reminders: Reminder[];
  /** Appends it with a new id, which it returns; null for an empty text or an unreadable time. */
  addReminder(text: string, datetime: string): string | null;
  markDone(id: string): void;
  deleteReminder(id: string): void;
}

export const REMINDERS_KEY = 'tirvane-reminders';
export const REMINDERS_VERSION = 0;

const isMoment = (v: unknown): v is string => typeof v === 'string' && Number.isFinite(Date.parse(v));

function reminderOf(stored: unknown): Reminder | null {
  if (!isRecord(stored) || typeof stored.id !== 'string' || typeof stored.text !== 'string') return null;
  if (!isMoment(stored.datetime)) return null;
  return {
    id: stored.id,
    text: stored.text,
    datetime: stored.datetime,
    done: stored.done === true,
  };
}

export function sanitiseReminders(stored: unknown): Partial<Pick<ReminderState, 'reminders'>> {
  if (!isRecord(stored) || !Array.isArray(stored.reminders)) return {};
  return { reminders: stored.reminders.map(reminderOf).filter((r): r is Reminder => r !== null) };
}

export function createReminderStore({ newId = () => crypto.randomUUID(), isOwner = ownsLintelStores }: ListStoreOptions = {}) {
  return create<ReminderState>()(
    persist(
      (set, get) => ({
        reminders: [],
        addReminder: (text, datetime) => {
          const trimmed = text.trim();
          if (!trimmed || !isMoment(datetime)) return null;
          const id = newId();
          set({ reminders: [...get().reminders, { id, text: trimmed, datetime, done: false }] });
          return id;
        },
        markDone: (id) =>
          set({ reminders: get().reminders.map((r) => (r.id === id ? { ...r, done: true } : r)) }),
        deleteReminder: (id) => set({ reminders: get().reminders.filter((r) => r.id !== id) }),
      }),
      {
        name: REMINDERS_KEY,
        version: REMINDERS_VERSION,
        storage: ownedStorage<Partial<ReminderState>>(isOwner),
        partialize: ({ reminders }) => ({ reminders }),
        merge: (stored, current) => ({ ...current, ...sanitiseReminders(stored) }),
      },
    ),
  );
}

export const useReminderStore = createReminderStore();
registerLintelStore(REMINDERS_KEY, useReminderStore);
