// The calendar's state in each window: the events the producers rebuild after every start, and
// the day, feeds and feed statuses kept in web storage. The lintel writes the day and the
// statuses, the settings window the feeds; each takes the other's fields as stored.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { ownsLintelStores } from '../stores/lintelOwned';
import { isRecord, ownedFieldsStorage, registerSyncedStore } from '../stores/persisted';
import { localDay } from './civil';
import {
  dropDuplicatesOfGoogle, filterEvents, isColour, isGoogle, mergeEvents,
  type CalendarSource, type EventsByDay, type SourceSyncStatus,
} from './model';

export const CALENDAR_KEY = 'tirvane-calendar';

export interface CalendarState {
  selectedDate: string;
  events: EventsByDay;
  sources: CalendarSource[];
  status: Record<string, SourceSyncStatus>;
  setSelectedDate(day: string): void;
  /** All feed events replaced by these. */
  replaceEvents(events: EventsByDay): void;
  /** All Google events replaced by these. */
  replaceGoogleEvents(events: EventsByDay): void;
  clearGoogleEvents(): void;
  setStatus(id: string, status: SourceSyncStatus): void;
  /** Appends it with a new id, which it returns. */
  addSource(source: Omit<CalendarSource, 'id'>): string;
  removeSource(id: string): void;
  toggleSource(id: string): void;
}

type Persisted = Pick<CalendarState, 'selectedDate' | 'sources' | 'status'>;

const LINTEL_FIELDS = ['selectedDate', 'status'] as const;
const SETTINGS_FIELDS = ['sources'] as const;

function sourceOf(v: unknown): CalendarSource | null {
  if (!isRecord(v) || typeof v.id !== 'string' || typeof v.url !== 'string') return null;
  return {
    id: v.id,
    name: typeof v.name === 'string' ? v.name : '',
    url: v.url,
    color: isColour(v.color) ? v.color : '#3B82F6',
    enabled: v.enabled !== false,
  };
}

function statusOf(v: unknown): SourceSyncStatus | null {
  if (!isRecord(v) || typeof v.at !== 'number' || typeof v.ok !== 'boolean') return null;
  return {
    at: v.at,
    ok: v.ok,
    count: typeof v.count === 'number' ? v.count : 0,
    ...(typeof v.error === 'string' && { error: v.error }),
  };
}

export function sanitiseCalendar(stored: unknown): Partial<Persisted> {
  if (!isRecord(stored)) return {};
  const out: Partial<Persisted> = {};
  if (typeof stored.selectedDate === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(stored.selectedDate)) {
    out.selectedDate = stored.selectedDate;
  }
  if (Array.isArray(stored.sources)) {
    out.sources = stored.sources.map(sourceOf).filter((s): s is CalendarSource => s !== null);
  }
  if (isRecord(stored.status)) {
    const status: Record<string, SourceSyncStatus> = {};
    for (const [id, v] of Object.entries(stored.status)) {
      const s = statusOf(v);
      if (s) status[id] = s;
    }
    out.status = status;
  }
  return out;
}

export interface CalendarStoreOptions {
  newId?: () => string;
  /** The fields this window writes. */
  ownedFields?: () => readonly string[];
  now?: () => number;
}

export function createCalendarStore({
  newId = () => crypto.randomUUID(),
  ownedFields = () => (ownsLintelStores() ? LINTEL_FIELDS : SETTINGS_FIELDS),
  now = Date.now,
}: CalendarStoreOptions = {}) {
  return create<CalendarState>()(
    persist(
      (set, get) => ({
        selectedDate: localDay(now()),
        events: {},
        sources: [],
        status: {},
        setSelectedDate: (selectedDate) => set({ selectedDate }),
        replaceEvents: (events) =>
          set({ events: dropDuplicatesOfGoogle(mergeEvents(filterEvents(get().events, isGoogle), events)) }),
        replaceGoogleEvents: (events) =>
          set({
            events: dropDuplicatesOfGoogle(mergeEvents(filterEvents(get().events, (e) => !isGoogle(e)), events)),
          }),
        clearGoogleEvents: () => set({ events: filterEvents(get().events, (e) => !isGoogle(e)) }),
        setStatus: (id, status) => set({ status: { ...get().status, [id]: status } }),
        addSource: (source) => {
          const id = newId();
          set({ sources: [...get().sources, { ...source, id }] });
          return id;
        },
        removeSource: (id) => {
          const { [id]: _, ...status } = get().status;
          set({ sources: get().sources.filter((s) => s.id !== id), status });
        },
        toggleSource: (id) =>
          set({ sources: get().sources.map((s) => (s.id === id ? { ...s, enabled: !s.enabled } : s)) }),
      }),
      {
        name: CALENDAR_KEY,
        version: 0,
        storage: ownedFieldsStorage<Persisted>(ownedFields),
        partialize: ({ selectedDate, sources, status }) => ({ selectedDate, sources, status }),
        merge: (stored, current) => ({ ...current, ...sanitiseCalendar(stored) }),
      },
    ),
  );
}

export type CalendarStore = ReturnType<typeof createCalendarStore>;

export const useCalendarStore = createCalendarStore();
registerSyncedStore(CALENDAR_KEY, useCalendarStore);
