// One tick for the whole page at the turn of each second: every clock on screen changes in the
// same frame, so the web view paints once a second however many clocks it shows.
import { useSyncExternalStore } from 'react';

import { repeatEvery } from './ticks';

const listeners = new Set<() => void>();
let now = new Date();
let stop: (() => void) | null = null;

function subscribe(listener: () => void): () => void {
  if (listeners.size === 0) {
    now = new Date();
    stop = repeatEvery(1000, () => {
      now = new Date();
      for (const l of [...listeners]) l();
    });
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && stop !== null) {
      stop();
      stop = null;
    }
  };
}

/** The current time, renewed at the turn of each second. */
export function useSecond(): Date {
  return useSyncExternalStore(subscribe, () => now);
}
