// One timer for the page's repeating work. Every period that is a whole number of half seconds
// runs on one grid counted from the epoch (a few ms past each turn), so the polls and clocks
// that fall due together run in one task: the page, the core and the view wake once for all of
// them instead of once each. A call to the core costs far more in wake-ups than in work.

export const GRID_MS = 500;
/** Past the turn, so that a clock's new second has surely begun. */
export const PAST_TURN_MS = 5;

interface Entry {
  period: number;
  fn: () => void;
  due: number;
}

const entries = new Set<Entry>();
let timer: ReturnType<typeof setTimeout> | null = null;
let timerDue = Infinity;

/** The first time past `now` that is a multiple of `period` (plus the offset). */
function nextTurn(period: number, now: number): number {
  return Math.floor((now - PAST_TURN_MS) / period) * period + period + PAST_TURN_MS;
}

function report(err: unknown) {
  if (typeof reportError === 'function') reportError(err);
  else setTimeout(() => { throw err; });
}

function arm() {
  let next = Infinity;
  for (const entry of entries) next = Math.min(next, entry.due);
  if (next === timerDue) return;
  if (timer !== null) clearTimeout(timer);
  timer = null;
  timerDue = next;
  if (next === Infinity) return;
  timer = setTimeout(run, Math.max(0, next - Date.now()));
}

function run() {
  timer = null;
  timerDue = Infinity;
  const now = Date.now();
  for (const entry of [...entries]) {
    // A timer may wake a ms early; a later one waits for the next turn.
    if (entry.due > now + 2 || !entries.has(entry)) continue;
    // After a sleep or a stalled page, the next run is the next turn, not a burst of late ones.
    entry.due = nextTurn(entry.period, Math.max(now, entry.due));
    try {
      entry.fn();
    } catch (err) {
      report(err);
    }
  }
  arm();
}

/**
 * Calls `fn` every `ms` until stopped; the first call comes within one period. Periods of whole
 * half seconds share the page's grid; any other runs on a timer of its own.
 */
export function repeatEvery(ms: number, fn: () => void): () => void {
  if (!(ms > 0) || ms % GRID_MS !== 0) {
    const own = setInterval(fn, ms);
    return () => clearInterval(own);
  }
  const entry: Entry = { period: ms, fn, due: nextTurn(ms, Date.now()) };
  entries.add(entry);
  arm();
  return () => {
    if (entries.delete(entry)) arm();
  };
}

/** The window's timers, with the repeating ones on the page's grid. */
export const gridTimers = {
  setTimeout: (fn: () => void, ms: number): unknown => setTimeout(fn, ms),
  clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (fn: () => void, ms: number): unknown => repeatEvery(ms, fn),
  clearInterval: (stop: unknown) => (stop as () => void)(),
};
