// One banner at a time, strictly in the order the items were offered.
import { create } from 'zustand';

import { AlertGate, gateKind } from './gate';
import type { AlertItem } from './types';

export interface AlertQueueState {
  /** The item on show. */
  current: AlertItem | null;
  /** Waiting, oldest first; no limit. */
  queue: AlertItem[];
  /** The user is typing a reply: the banner's timer stops and its bar pauses. */
  bannerExpanded: boolean;
  /** Offers an item; one the gate refuses, or one whose id is already in line, changes nothing. */
  enqueue(item: AlertItem): void;
  /** Ends the current item; the oldest waiting one follows. */
  dismiss(): void;
  /** The close button's and the call and meeting buttons' way to dismiss. */
  markRead(appId?: string): void;
  setBannerExpanded(bannerExpanded: boolean): void;
}

export function createAlertQueue(gate: AlertGate = new AlertGate()) {
  return create<AlertQueueState>()((set, get) => {
    const dismiss = () => {
      const [next = null, ...rest] = get().queue;
      set({ current: next, queue: rest, bannerExpanded: false });
    };
    return {
      current: null,
      queue: [],
      bannerExpanded: false,
      enqueue: (item) => {
        if (!item.preview && (!gate.kindOn(gateKind(item)) || gate.isDuplicate(item))) return;
        const { current, queue } = get();
        // Before recording: a repeat of an item in line must not refresh its dedupe time.
        if (current?.id === item.id || queue.some((waiting) => waiting.id === item.id)) return;
        if (!item.preview) gate.record(item);
        if (current === null) set({ current: item, bannerExpanded: false });
        else set({ queue: [...queue, item] });
      },
      dismiss,
      markRead: () => dismiss(),
      setBannerExpanded: (bannerExpanded) => set({ bannerExpanded }),
    };
  });
}

export type AlertQueueStore = ReturnType<typeof createAlertQueue>;

let lintel: { gate: AlertGate; queue: AlertQueueStore } | null = null;

// The gate reads the dedupe memory the first time either is asked for, in the lintel window only.
const lintelAlerts = () => {
  if (!lintel) {
    const gate = new AlertGate();
    lintel = { gate, queue: createAlertQueue(gate) };
  }
  return lintel;
};

/** The lintel window's queue. */
export const alertQueue = (): AlertQueueStore => lintelAlerts().queue;
/** The gate of the lintel window's queue, which the alarm clock and the mirror also ask. */
export const alertGate = (): AlertGate => lintelAlerts().gate;
