// One tick for the whole page at the turn of each second: every clock on screen changes in the
// same frame, so the web view paints once a second however many clocks it shows.
import { useSyncExternalStore } from 'react';

const listeners = new Set<() => void>();
let now = new Date();
let timer: ReturnType<typeof setTimeout> | null = null;

function schedule() {
  // A few ms past the turn, so that the new second has surely begun.
  timer = setTimeout(() => {
    now = new Date();
    for (const listener of [...listeners]) listener();
    schedule();
  }, 1005 - (Date.now() % 1000));
}

function subscribe(listener: () => void): () => void {
  if (listeners.size === 0) {
    now = new Date();
    schedule();
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  };
}

/** The current time, renewed at the turn of each second. */
export function useSecond(): Date {
  return useSyncExternalStore(subscribe, () => now);
}
