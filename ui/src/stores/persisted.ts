// The one record format every persisted page store uses, and what keeps the two windows in step.
import { createJSONStorage, type PersistStorage, type StorageValue } from 'zustand/middleware';

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export { isRecord };

/**
 * Web storage holding `{"state": ..., "version": N}`. A record without a number for its version
 * predates versioning and migrates as version 0; one that is not JSON or not a record reads as
 * absent, so the defaults stay and the next change overwrites it.
 */
export function recordStorage<S>(): PersistStorage<S> | undefined {
  const json = createJSONStorage<S>(() => window.localStorage);
  if (!json) return undefined;
  return {
    getItem(name) {
      let value: unknown;
      try {
        value = json.getItem(name);
      } catch {
        return null;
      }
      if (!isRecord(value)) return null;
      const state = isRecord(value.state) ? value.state : {};
      const version = typeof value.version === 'number' ? value.version : 0;
      return { state, version } as StorageValue<S>;
    },
    setItem(name, value) {
      try {
        json.setItem(name, value);
      } catch (err) {
        // Full or refused: this window keeps the change in memory.
        console.warn(`could not store '${name}':`, err);
      }
    },
    removeItem: (name) => json.removeItem(name),
  };
}

/**
 * Web storage for a record both windows write: each writes only the fields it owns and takes
 * the others from the stored record at the moment of writing, so that neither can put back an
 * older copy of what the other just changed.
 */
export function ownedFieldsStorage<S>(owned: () => readonly string[]): PersistStorage<S> | undefined {
  const inner = recordStorage<S>();
  if (!inner) return undefined;
  return {
    getItem: (name) => inner.getItem(name),
    setItem(name, value) {
      const stored = inner.getItem(name) as StorageValue<Record<string, unknown>> | null;
      const mine = value.state as Record<string, unknown>;
      const state: Record<string, unknown> = { ...(stored && isRecord(stored.state) ? stored.state : {}) };
      for (const field of owned()) {
        if (field in mine) state[field] = mine[field];
      }
      inner.setItem(name, { ...value, state: state as S });
    },
    removeItem: (name) => inner.removeItem(name),
  };
}

const same = (a: unknown, b: unknown): boolean => {
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => same(v, b[i]));
  }
  if (isRecord(a) && isRecord(b)) {
    const keys = Object.keys(a).filter((k) => a[k] !== undefined);
    return keys.length === Object.keys(b).filter((k) => b[k] !== undefined).length && keys.every((k) => same(a[k], b[k]));
  }
  return Object.is(a, b);
};

/**
 * Web storage for a record both windows may write any field of: a write takes from this window
 * only the fields it changed since it last read or wrote the record, and the others as stored at
 * that moment, so the last change of each field wins and neither window puts back an older copy
 * of a field the other just changed. Stored fields this window no longer persists are dropped.
 * `initial` is the persisted state of a window that found no record: its defaults.
 */
export function changedFieldsStorage<S>(initial: () => S): PersistStorage<S> | undefined {
  const inner = recordStorage<S>();
  if (!inner) return undefined;
  // Per key, the state this window last read or wrote.
  const seen = new Map<string, Record<string, unknown>>();
  const stateOf = (value: StorageValue<unknown> | null) =>
    value && isRecord(value.state) ? value.state : undefined;
  return {
    getItem(name) {
      const value = inner.getItem(name) as StorageValue<S> | null;
      seen.set(name, stateOf(value) ?? (initial() as Record<string, unknown>));
      return value;
    },
    setItem(name, value) {
      const stored = stateOf(inner.getItem(name) as StorageValue<unknown> | null) ?? {};
      const base = seen.get(name);
      const mine = value.state as Record<string, unknown>;
      const state: Record<string, unknown> = {};
      for (const [field, v] of Object.entries(mine)) {
        const changed = !base || !(field in stored) || !same(v, base[field]);
        state[field] = changed ? v : stored[field];
      }
      inner.setItem(name, { ...value, state: state as S });
      // What this window holds, not what it wrote: a field taken from the other window counts as
      // changed here only once this window edits it.
      seen.set(name, mine);
    },
    removeItem(name) {
      seen.delete(name);
      inner.removeItem(name);
    },
  };
}

interface Rehydratable {
  persist: { rehydrate(): Promise<void> | void };
}

// Stores whose records the other window may change under us.
const synced = new Map<string, Rehydratable>();

export const SYNCED_KEYS = [
  'tirvane-widget-store',
  'tirvane-settings',
  'tirvane-finance',
  'tirvane-calendar',
  'tirvane-todos',
] as const;
export type SyncedKey = (typeof SYNCED_KEYS)[number];

export function registerSyncedStore(key: SyncedKey, store: Rehydratable): void {
  synced.set(key, store);
}

/**
 * Rehydrates a store when the other window wrote its record. The persist middleware already lets
 * only the newest of overlapping rehydrations apply. Returns the uninstaller.
 */
export function installStorageSync(target: Window = window): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null) return;
    const store = synced.get(event.key as SyncedKey);
    if (store) void store.persist.rehydrate();
  };
  target.addEventListener('storage', onStorage);
  return () => target.removeEventListener('storage', onStorage);
}

export const FRESH_INSTALL_KEY = 'tirvane-fresh-install-v1';

/** Marks a first start; run by the lintel window before any store reads its record. */
export function markFreshInstall(storage: () => Storage = () => window.localStorage): void {
  try {
    const store = storage();
    if (store.getItem('tirvane-settings') === null && store.getItem(FRESH_INSTALL_KEY) === null) {
      store.setItem(FRESH_INSTALL_KEY, 'pending');
    }
  } catch {
    // Without web storage there is nothing to mark.
  }
}
