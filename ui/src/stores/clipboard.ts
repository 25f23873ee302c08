// The clipboard shelf's history, kept in web storage without its pictures.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { isRecord, recordStorage } from './persisted';

export const CLIPBOARD_KEY = 'tirvane-clipboard';
export const MAX_UNPINNED = 50;
/** The shelf counts as full at this many unpinned items. */
export const FULL_AT = 20;
/** A longer copy is kept cut to this many characters, so the record stays small. */
export const MAX_TEXT = 64 * 1024;
export const CUT_MARK = '…';

export interface ClipboardItem {
  id: string;
  type: 'text' | 'image';
  text?: string;
  /** Gone after a restart: pictures are not stored. */
  imageDataUrl?: string;
  timestamp: number;
  pinned: boolean;
}

interface ClipboardData {
  history: ClipboardItem[];
}

export interface ClipboardState extends ClipboardData {
  addItem(text: string): void;
  addImageItem(dataUrl: string): void;
  promoteItem(id: string): void;
  removeItem(id: string): void;
  togglePin(id: string): void;
  clearAll(): void;
}

export function capText(text: string): string {
  if (text.length <= MAX_TEXT) return text;
  let end = MAX_TEXT;
  // Never split a surrogate pair.
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end) + CUT_MARK;
}

export const newItemId = (now = Date.now()) =>
  `${now}-${Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join('')}`;

/** Pinned items in their order, then at most MAX_UNPINNED unpinned ones. */
export function rebuilt(history: ClipboardItem[]): ClipboardItem[] {
  const pinned = history.filter((item) => item.pinned);
  const unpinned = history.filter((item) => !item.pinned).slice(0, MAX_UNPINNED);
  return [...pinned, ...unpinned];
}

export const unpinnedCount = (history: ClipboardItem[]) => history.filter((i) => !i.pinned).length;

function storedItem(value: unknown): ClipboardItem | null {
  if (!isRecord(value)) return null;
  const { id, type, text, timestamp, pinned } = value;
  if (typeof id !== 'string' || typeof timestamp !== 'number') return null;
  if (type === 'text' && typeof text === 'string') {
    return { id, type, text: capText(text), timestamp, pinned: pinned === true };
  }
  if (type === 'image') return { id, type, timestamp, pinned: pinned === true };
  return null;
}

export const createClipboardStore = () =>
  create<ClipboardState>()(
    persist(
      (set, get) => {
        const add = (item: Omit<ClipboardItem, 'id' | 'timestamp' | 'pinned'>) => {
          const { history } = get();
          const first = history[0];
          if (first && first.type === item.type && first.text === item.text &&
              first.imageDataUrl === item.imageDataUrl) {
            return;
          }
          const now = Date.now();
          set({ history: rebuilt([{ ...item, id: newItemId(now), timestamp: now, pinned: false }, ...history]) });
        };
        return {
          history: [],
          addItem: (text) => add({ type: 'text', text: capText(text) }),
          addImageItem: (imageDataUrl) => add({ type: 'image', imageDataUrl }),
          promoteItem: (id) => {
            const { history } = get();
            const item = history.find((i) => i.id === id);
            if (!item) return;
            set({ history: [{ ...item, timestamp: Date.now() }, ...history.filter((i) => i.id !== id)] });
          },
          removeItem: (id) => set({ history: get().history.filter((i) => i.id !== id) }),
          togglePin: (id) =>
            set({ history: get().history.map((i) => (i.id === id ? { ...i, pinned: !i.pinned } : i)) }),
          clearAll: () => set({ history: get().history.filter((i) => i.pinned) }),
        };
      },
      {
        name: CLIPBOARD_KEY,
        storage: recordStorage<ClipboardData>(),
        partialize: ({ history }) => ({
          history: history.map(({ imageDataUrl: _picture, ...kept }) => kept),
        }),
        merge: (stored, current) => {
          const history = isRecord(stored) && Array.isArray(stored.history) ? stored.history : [];
          return { ...current, history: history.map(storedItem).filter((i) => i !== null) };
        },
      },
    ),
  );

export const useClipboardStore = createClipboardStore();
