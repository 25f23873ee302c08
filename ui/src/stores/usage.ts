// The last reading of each coding assistant's rate-limit windows, kept in web storage.
import { createStore, useStore } from 'zustand';

export type Provider = 'claude' | 'codex';
export const PROVIDERS: readonly Provider[] = ['claude', 'codex'];

export interface WindowReading {
  usedPercentage: number;
  /** Unix seconds. */
  resetsAt: number | null;
}

export interface ProviderReading {
  session: WindowReading | null;
  weekly: WindowReading | null;
  /** Milliseconds since the epoch. */
  lastUpdated: number;
}

export type Providers = Partial<Record<Provider, ProviderReading>>;

export interface UsageState {
  providers: Providers;
  lastClaudeActivity: number | null;
  setUsage(provider: Provider, reading: ProviderReading): void;
  noteClaudeActivity(time?: number): void;
}

export const CACHE_KEY = 'tirvane-usage-cache-v1';
export const LAST_UPDATE_KEY = 'tirvane-usage-last-update';
export const ACTIVITY_NOTE_MS = 30_000;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** A window as stored or sent: undefined when its shape is wrong, null when there is none. */
export function readWindow(v: unknown, percent: string, resets: string): WindowReading | null | undefined {
  if (v === null) return null;
  if (!isObject(v) || !finite(v[percent])) return undefined;
  const at = v[resets];
  if (at !== null && !finite(at)) return undefined;
  return { usedPercentage: v[percent], resetsAt: at };
}

function readReading(v: unknown): ProviderReading | null {
  if (!isObject(v) || !finite(v.lastUpdated) || !('session' in v) || !('weekly' in v)) return null;
  const session = readWindow(v.session, 'usedPercentage', 'resetsAt');
  const weekly = readWindow(v.weekly, 'usedPercentage', 'resetsAt');
  if (session === undefined || weekly === undefined) return null;
  return { session, weekly, lastUpdated: v.lastUpdated };
}

/** The cached readings; an entry of the wrong shape is dropped and the other kept. */
export function loadCache(storage: Pick<Storage, 'getItem'> | null): Providers {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage?.getItem(CACHE_KEY) ?? 'null');
  } catch {
    return {};
  }
  if (!isObject(parsed)) return {};
  const providers: Providers = {};
  for (const p of PROVIDERS) {
    const reading = readReading(parsed[p]);
    if (reading) providers[p] = reading;
  }
  return providers;
}

/** The storage, or null where asking for it throws. */
export function attempt(storage: () => Storage | null): Storage | null {
  try {
    return storage();
  } catch {
    return null;
  }
}

const localStore = () => globalThis.localStorage ?? null;

export function createUsageStore(storage: () => Storage | null = localStore, now: () => number = Date.now) {
  return createStore<UsageState>()((set, get) => ({
    providers: loadCache(attempt(storage)),
    lastClaudeActivity: null,
    setUsage(provider, reading) {
      const providers = { ...get().providers, [provider]: reading };
      set({ providers });
      try {
        const s = storage();
        s?.setItem(LAST_UPDATE_KEY, String(now()));
        s?.setItem(CACHE_KEY, JSON.stringify(providers));
      } catch {
        // Without storage the meter goes on unsaved.
      }
    },
    noteClaudeActivity(time = now()) {
      const last = get().lastClaudeActivity;
      if (last !== null && time - last < ACTIVITY_NOTE_MS) return;
      set({ lastClaudeActivity: time });
    },
  }));
}

export type UsageStore = ReturnType<typeof createUsageStore>;

export const usageStore = createUsageStore();

export const useUsage = <T>(select: (s: UsageState) => T) => useStore(usageStore, select);
