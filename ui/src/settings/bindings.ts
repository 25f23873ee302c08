// What the settings window and the lintel's producers need of the calendar and the tasks, bound
// in one place to the stores that serve it.
import { useCallback, useEffect, useState } from 'react';
import { create } from 'zustand';

import { call, listen, type GcalStatus } from '../bridge';
import { persist } from 'zustand/middleware';

import { isRecord, recordStorage, registerSyncedStore } from '../stores/persisted';

export const TAG_COLOURS = ['#5AC8FA', '#AF52DE', '#FF9F0A', '#FF6B6B', '#FFD60A', '#64D2FF', '#BF5AF2', '#8E8E93'];

export interface TaskTagsView {
  list: { id: string; name: string; color: string; count: number }[];
  recolor(id: string, color: string): void;
  rename(id: string, name: string): void;
  remove(id: string): void;
}

/** Null while this build keeps no tasks. */
export function useTaskTags(): TaskTagsView | null {
  return null;
}

export interface CalendarEvent {
  id: string;
  title: string;
  /** Local ISO time, YYYY-MM-DDTHH:MM:SS. */
  start: string;
  end: string;
  allDay: boolean;
  sourceId: string;
  source?: 'google';
  rsvp?: 'accepted' | 'declined' | 'tentative' | 'needsAction';
  meetUrl?: string;
}

export type EventsByDay = Readonly<Record<string, readonly CalendarEvent[]>>;

export interface CalendarSource {
  id: string;
  name: string;
  url: string;
  color: string;
  enabled: boolean;
}

export interface SourceSyncStatus {
  at: number;
  ok: boolean;
  count: number;
  error?: string;
}

export interface CalendarState {
  events: EventsByDay;
  sources: CalendarSource[];
  status: Record<string, SourceSyncStatus>;
  addSource(source: Omit<CalendarSource, 'id'>): void;
  removeSource(id: string): void;
  toggleSource(id: string): void;
}

const isSource = (v: unknown): v is CalendarSource =>
  isRecord(v) && typeof v.id === 'string' && typeof v.name === 'string' && typeof v.url === 'string' && typeof v.color === 'string' && typeof v.enabled === 'boolean';

// Holds the feeds and their statuses under the calendar's own record until the calendar model
// serves them.
export const useCalendarStore = create<CalendarState>()(
  persist(
    (set, get) => ({
      events: {},
      sources: [],
      status: {},
      addSource: (source) => set({ sources: [...get().sources, { ...source, id: crypto.randomUUID() }] }),
      removeSource: (id) => {
        const { [id]: _gone, ...status } = get().status;
        set({ sources: get().sources.filter((s) => s.id !== id), status });
      },
      toggleSource: (id) => set({ sources: get().sources.map((s) => (s.id === id ? { ...s, enabled: !s.enabled } : s)) }),
    }),
    {
      name: 'tirvane-calendar',
      storage: recordStorage<Partial<CalendarState>>(),
      partialize: ({ sources, status }) => ({ sources, status }),
      merge: (stored, current) => {
        const raw = isRecord(stored) ? stored : {};
        const sources = Array.isArray(raw.sources) ? raw.sources.filter(isSource) : current.sources;
        const status = isRecord(raw.status) ? (raw.status as Record<string, SourceSyncStatus>) : current.status;
        return { ...current, sources, status };
      },
    },
  ),
);
registerSyncedStore('tirvane-calendar', useCalendarStore);

export type UrlCheck = { url: string } | { error: string };

/** webcal links become https; anything else must be an absolute https address. */
export function validateIcalUrl(text: string): UrlCheck {
  const trimmed = text.trim();
  if (!trimmed) return { error: 'Paste the iCal address' };
  const url = trimmed.replace(/^webcals:\/\//i, 'https://').replace(/^webcal:\/\//i, 'https://');
  // The address is a secret: never over plain http.
  if (!/^https:\/\//i.test(url)) return { error: 'The address must start with https:// or webcal://' };
  try {
    const parsed = new URL(url);
    if (!parsed.hostname) throw new Error('no host');
  } catch {
    return { error: "That doesn't look like a web address" };
  }
  return { url };
}

const INVISIBLE = /[\u200B-\u200F\u202A-\u202E\u2060-\u2064\u2066-\u2069\u061C\uFEFF\u00AD]/g;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001F\u007F-\u009F]/g;

/** One line of plain text of at most `max` code points, "…" where it was cut. */
export function cleanText(text: string | null | undefined, max: number): string {
  const clean = (text ?? '').replace(INVISIBLE, '').replace(CONTROL, ' ').replace(/\s+/gu, ' ').trim();
  const points = [...clean];
  return points.length <= max ? clean : `${points.slice(0, max - 1).join('')}…`;
}

export interface GcalStatusView {
  status: GcalStatus | null;
  set(status: GcalStatus): void;
  refresh(): void;
}

/** The latest Google status: asked at mount and after each sign-in or sync event of the core. */
export function useGcalStatus(): GcalStatusView {
  const [status, setStatus] = useState<GcalStatus | null>(null);
  const refresh = useCallback(() => {
    call('gcal_status').then(setStatus, () => {});
  }, []);
  useEffect(() => {
    refresh();
    const stops = ['gcal-changed', 'gcal-synced'].map((event) => listen(event, refresh).catch(() => () => {}));
    return () => {
      for (const stop of stops) void stop.then((s) => s());
    };
  }, [refresh]);
  return { status, set: setStatus, refresh };
}
