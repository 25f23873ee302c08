// The focus timer, the alarms and the reminders belong to the lintel window: it alone ticks the
// timer and writes their records. Another window holds read-only copies that follow its writes,
// so a second window can never put back a state the lintel has left (a pause lost to a reload).
import type { PersistStorage } from 'zustand/middleware';

import { recordStorage } from './persisted';

let owner = false;

/** Called once by the lintel page before anything changes these stores. */
export function claimLintelStores(): void {
  owner = true;
}

export const ownsLintelStores = () => owner;

/** Web storage that only the owning window writes to. */
export function ownedStorage<S>(isOwner: () => boolean = ownsLintelStores): PersistStorage<S> | undefined {
  const inner = recordStorage<S>();
  if (!inner) return undefined;
  return {
    getItem: (name) => inner.getItem(name),
    setItem: (name, value) => {
      if (isOwner()) inner.setItem(name, value);
    },
    removeItem: (name) => {
      if (isOwner()) inner.removeItem(name);
    },
  };
}

interface Rehydratable {
  persist: { rehydrate(): Promise<void> | void };
}

const owned = new Map<string, Rehydratable>();

export function registerLintelStore(key: string, store: Rehydratable): void {
  owned.set(key, store);
}

/** In a window that does not own them: reread a record whenever the lintel wrote it. */
export function followLintelStores(target: Window = window): () => void {
  const onStorage = (event: StorageEvent) => {
    const store = event.key === null ? undefined : owned.get(event.key);
    if (store) void store.persist.rehydrate();
  };
  target.addEventListener('storage', onStorage);
  return () => target.removeEventListener('storage', onStorage);
}
