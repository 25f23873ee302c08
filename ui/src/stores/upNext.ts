// The up-next list the music widget's next button takes from; kept across restarts.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { recordStorage } from './persisted';

export interface QueueItem {
  id: string;
  [field: string]: unknown;
}

export interface UpNextState {
  items: QueueItem[];
  setItems(items: QueueItem[]): void;
  /** Appends unless an entry with the same id is there. */
  addToQueue(item: QueueItem): void;
  removeFromQueue(id: string): void;
  clearQueue(): void;
  /** Removes and returns the first entry. */
  popNext(): QueueItem | undefined;
}

export const UP_NEXT_KEY = 'tirvane-queue';

export const useUpNextQueue = create<UpNextState>()(
  persist(
    (set, get) => ({
      items: [],
      setItems: (items) => set({ items }),
      addToQueue: (item) => {
        if (!get().items.some((i) => i.id === item.id)) set({ items: [...get().items, item] });
      },
      removeFromQueue: (id) => set({ items: get().items.filter((i) => i.id !== id) }),
      clearQueue: () => set({ items: [] }),
      popNext: () => {
        const [first, ...rest] = get().items;
        if (first) set({ items: rest });
        return first;
      },
    }),
    {
      name: UP_NEXT_KEY,
      version: 0,
      storage: recordStorage<UpNextState>(),
      partialize: (s) => ({ items: s.items }) as UpNextState,
      merge: (persisted, current) => {
        const items = (persisted as { items?: unknown } | undefined)?.items;
        const valid = Array.isArray(items)
          ? items.filter((i): i is QueueItem => typeof i === 'object' && i !== null && typeof i.id === 'string')
          : [];
        return { ...current, items: valid };
      },
    },
  ),
);
