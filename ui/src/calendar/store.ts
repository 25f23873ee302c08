// The calendar's state in each window: the events the producers rebuild after every start, and
// the day, feeds and feed statuses kept in web storage. The lintel writes the day and the
// statuses, the settings window the feeds; each takes the other's fields as stored. A feed's
// address is its secret: the record holds it only as the core sealed it for this user.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { persist } from 'zustand/middleware';

import { call } from '../bridge';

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

/** A feed as stored: its address sealed, never in the clear. */
interface StoredSource extends Omit<CalendarSource, 'url'> {
  urlSealed?: string;
}

type Persisted = Pick<CalendarState, 'selectedDate' | 'status'> & { sources: StoredSource[] };

/** The core seals feed addresses for this user under a purpose of their own. */
export interface AddressVault {
  protect(url: string): Promise<string>;
  unprotect(blob: string): Promise<string>;
}

export const coreAddressVault: AddressVault = {
  protect: (url) => call('protect_ical_url', { url }),
  unprotect: (blob) => call('unprotect_ical_url', { blob }),
};

const LINTEL_FIELDS = ['selectedDate', 'status'] as const;
const SETTINGS_FIELDS = ['sources'] as const;

/** A stored feed; `url` is the clear address of an older record, `urlSealed` the sealed one. */
type ReadSource = Omit<CalendarSource, 'url'> & { url?: string; urlSealed?: string };

function sourceOf(v: unknown): ReadSource | null {
  if (!isRecord(v) || typeof v.id !== 'string') return null;
  return {
    id: v.id,
    name: typeof v.name === 'string' ? v.name : '',
    ...(typeof v.urlSealed === 'string' && { urlSealed: v.urlSealed }),
    ...(typeof v.url === 'string' && { url: v.url }),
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

export function sanitiseCalendar(stored: unknown): Partial<Pick<CalendarState, 'selectedDate' | 'status'>> & { sources?: ReadSource[] } {
  if (!isRecord(stored)) return {};
  const out: ReturnType<typeof sanitiseCalendar> = {};
  if (typeof stored.selectedDate === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(stored.selectedDate)) {
    out.selectedDate = stored.selectedDate;
  }
  if (Array.isArray(stored.sources)) {
    out.sources = stored.sources.map(sourceOf).filter((s): s is ReadSource => s !== null);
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
  vault?: AddressVault;
  /** The fields this window writes. */
  ownedFields?: () => readonly string[];
  now?: () => number;
}

export function createCalendarStore({
  newId = () => crypto.randomUUID(),
  ownedFields = () => (ownsLintelStores() ? LINTEL_FIELDS : SETTINGS_FIELDS),
  now = Date.now,
  vault = coreAddressVault,
}: CalendarStoreOptions = {}) {
  // The sealed form of each address in memory, by feed id: what the record stores of it.
  const seals = new Map<string, { url: string; blob: string }>();
  const ownsSources = () => ownedFields().includes('sources');
  let store: CalendarStore | null = null;
  const seal = (id: string, url: string) => {
    if (!ownsSources() || !url) return;
    vault.protect(url).then(
      (blob) => {
        seals.set(id, { url, blob });
        const state = store?.getState();
        // Written again, now with the sealed address.
        if (state?.sources.some((s) => s.id === id && s.url === url)) store!.setState({ sources: [...state.sources] });
      },
      (err) => console.warn('sealing a feed address failed:', err),
    );
  };
  // The newest sealed address read for each feed, so that a late answer for an older one is dropped.
  const newest = new Map<string, string>();
  const open = (id: string, blob: string) =>
    vault.unprotect(blob).then(
      (url) => {
        seals.set(id, { url, blob });
        const state = store?.getState();
        if (newest.get(id) !== blob || !state?.sources.some((s) => s.id === id && s.url !== url)) return;
        store!.setState({ sources: state.sources.map((s) => (s.id === id ? { ...s, url } : s)) });
      },
      (err) => console.warn('opening a feed address failed:', err),
    );
  const stored = (s: CalendarSource): StoredSource => {
    const { url, ...rest } = s;
    const sealed = seals.get(s.id);
    return sealed && sealed.url === url ? { ...rest, urlSealed: sealed.blob } : rest;
  };
  const loaded = (s: ReadSource, current: readonly CalendarSource[]): CalendarSource => {
    const { url: clear, urlSealed, ...rest } = s;
    if (urlSealed === undefined) {
      // An older record's clear address: sealed at the next write of this window's feeds.
      if (clear) queueMicrotask(() => seal(s.id, clear));
      return { ...rest, url: clear ?? '' };
    }
    newest.set(s.id, urlSealed);
    const known = seals.get(s.id);
    if (known?.blob === urlSealed) return { ...rest, url: known.url };
    queueMicrotask(() => void open(s.id, urlSealed));
    // Until it is open, the address this window had, so that its events stay meanwhile.
    return { ...rest, url: current.find((c) => c.id === s.id)?.url ?? '' };
  };

  store = create<CalendarState>()(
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
          seal(id, source.url);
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
        partialize: ({ selectedDate, sources, status }) => ({ selectedDate, sources: sources.map(stored), status }),
        merge: (persisted, current) => {
          const { sources, ...rest } = sanitiseCalendar(persisted);
          return { ...current, ...rest, ...(sources && { sources: sources.map((s) => loaded(s, current.sources)) }) };
        },
      },
    ),
  );
  return store;
}

export type CalendarStore = UseBoundStore<StoreApi<CalendarState>> & {
  persist: { rehydrate(): Promise<void> | void };
};

export const useCalendarStore = createCalendarStore();
registerSyncedStore(CALENDAR_KEY, useCalendarStore);
