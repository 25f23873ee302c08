// The clipboard shelf module's part of the lintel page: the watcher, which runs for the page's
// whole life, and the navigation's dot for a full shelf.
import { useEffect } from 'react';

import { call } from '../../bridge/commands';
import { deferred } from '../../shared/deferred';
import { repeatEvery } from '../../shared/ticks';
import { FULL_AT, unpinnedCount, useClipboardStore } from '../../stores/clipboard';
import { createClipboardWatcher, WATCH_INTERVAL_MS } from './watcher';

export const Shelf = deferred('The clipboard shelf', () => import('./Shelf').then((m) => m.Shelf));

export function ShelfEvents() {
  useEffect(() => {
    const round = createClipboardWatcher(call, () => useClipboardStore.getState());
    return repeatEvery(WATCH_INTERVAL_MS, () => void round());
  }, []);
  return null;
}

export const useShelfFullDot = () =>
  useClipboardStore((s) => (unpinnedCount(s.history) >= FULL_AT ? '#FF3B30' : null));
