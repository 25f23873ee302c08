// How many calendar widgets this page shows now: while one is up, Google syncs often.
type Listener = () => void;

let count = 0;
const listeners = new Set<Listener>();

const changed = () => listeners.forEach((l) => l());

export const calendarWidgetShown = () => count > 0;

/** Counts one more shown widget; the handle it returns takes it back, once. */
export function registerCalendarWidget(): () => void {
  count++;
  changed();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    count = Math.max(0, count - 1);
    changed();
  };
}

export function onCalendarWidgetsChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
