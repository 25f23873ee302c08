// The Google sign-in status as the settings window shows it: asked at start and after every
// change or sync the core reports; a failed ask keeps what was known.
import { createStore } from 'zustand/vanilla';

import { listenFor, type Listen, type Stop } from '../alerts/producers/context';
import type { Call, GcalStatus } from '../bridge';

export interface GcalStatusState {
  /** Null until the first answer. */
  status: GcalStatus | null;
  refresh(): Promise<void>;
  /** Takes a status another command returned. */
  setStatus(status: GcalStatus): void;
}

export function createGcalStatusWatcher(call: Call, listen: Listen) {
  const store = createStore<GcalStatusState>()((set) => ({
    status: null,
    refresh: () =>
      call('gcal_status').then(
        (status) => set({ status }),
        () => {},
      ),
    setStatus: (status) => set({ status }),
  }));
  const refresh = () => void store.getState().refresh();
  refresh();
  const stops: Stop[] = ['gcal-changed', 'gcal-synced'].map((event) => listenFor(listen, event, refresh));
  return { store, stop: () => stops.forEach((stop) => stop()) };
}

export type GcalStatusWatcher = ReturnType<typeof createGcalStatusWatcher>;
