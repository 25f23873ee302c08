// The coding assistant's live activity: one entry per session, and the one display the pill shows,
// changed at most once per 650 ms within an active run.
import { createStore, useStore } from 'zustand';

export interface ActivityEvent {
  session_id: string;
  grid_state: string;
  context_line: string;
  detail_text: string;
  is_done: boolean;
}

export interface SessionEntry {
  event: ActivityEvent;
  isDone: boolean;
}

export interface Display {
  isActive: boolean;
  gridState: string;
  dynamicWidth: number;
  contextLine: string;
  detailText: string;
}

export interface ActivityState extends Display {
  sessions: Map<string, SessionEntry>;
  setActivity(event: ActivityEvent): void;
  markSessionDone(key: string): void;
  removeSession(key: string): void;
}

export const PILL_WIDTH = 224;
export const THROTTLE_MS = 650;
/** So that a flood of distinct session ids cannot grow the map and its timers without bound. */
export const MAX_SESSIONS = 32;
export const DEFAULT_SESSION = '__default__';

const PRIORITY: Partial<Record<string, number>> = {
  permission: 12,
  idle: 11,
  error: 10,
  bash: 9,
  write: 8,
  web: 7,
  scan: 6,
  read: 5,
  agent: 5,
  compact: 5,
  reasoning: 4,
  thinking: 3,
  done: 2,
};

export const priorityOf = (state: string) => (Object.hasOwn(PRIORITY, state) ? PRIORITY[state]! : 0);
export const sessionKey = (id: string) => (id === '' ? DEFAULT_SESSION : id);

export const EMPTY_DISPLAY: Display = {
  isActive: false,
  gridState: 'idle',
  dynamicWidth: PILL_WIDTH,
  contextLine: '',
  detailText: '',
};
export const DONE_DISPLAY: Display = { ...EMPTY_DISPLAY, isActive: true, gridState: 'done', contextLine: 'Done' };

const activeDisplay = (e: ActivityEvent): Display => ({
  isActive: true,
  gridState: e.grid_state,
  dynamicWidth: PILL_WIDTH,
  contextLine: e.context_line,
  detailText: e.detail_text,
});

/** The working session of highest priority; ties go to the one that appeared first. */
export function pick(sessions: Map<string, SessionEntry>): ActivityEvent | null {
  let best: ActivityEvent | null = null;
  for (const { event, isDone } of sessions.values()) {
    if (isDone) continue;
    if (!best || priorityOf(event.grid_state) > priorityOf(best.grid_state)) best = event;
  }
  return best;
}

const fromSessions = (sessions: Map<string, SessionEntry>): Display => {
  const picked = pick(sessions);
  return picked ? activeDisplay(picked) : EMPTY_DISPLAY;
};

const sameDisplay = (a: Display, b: Display) =>
  a.gridState === b.gridState &&
  a.contextLine === b.contextLine &&
  a.detailText === b.detailText &&
  a.isActive === b.isActive;

// Room for a new key: the oldest finished or waiting session goes first, else the oldest.
function makeRoom(sessions: Map<string, SessionEntry>) {
  if (sessions.size < MAX_SESSIONS) return;
  let victim: string | null = null;
  for (const [key, entry] of sessions) {
    if (entry.isDone || entry.event.grid_state === 'idle') {
      victim = key;
      break;
    }
  }
  sessions.delete(victim ?? sessions.keys().next().value!);
}

export function createActivityStore(now: () => number = Date.now) {
  let lastApplied = 0;
  let pending: Display | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const store = createStore<ActivityState>()((set, get) => {
    const show = (display: Display) => {
      lastApplied = now();
      set({ ...display });
    };
    const dropPending = () => {
      pending = null;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const apply = (display: Display) => {
      const shown = get();
      if (sameDisplay(display, shown)) return dropPending();
      const delay = shown.isActive && display.isActive ? lastApplied + THROTTLE_MS - now() : 0;
      if (delay <= 0) {
        dropPending();
        return show(display);
      }
      pending = display;
      timer ??= setTimeout(() => {
        timer = null;
        const next = pending;
        pending = null;
        if (next) show(next);
      }, delay);
    };

    return {
      ...EMPTY_DISPLAY,
      sessions: new Map(),
      setActivity(event) {
        const key = sessionKey(event.session_id);
        const sessions = new Map(get().sessions);
        if (!sessions.has(key)) makeRoom(sessions);
        sessions.set(key, { event, isDone: false });
        set({ sessions });
        apply(fromSessions(sessions));
      },
      markSessionDone(key) {
        let sessions = get().sessions;
        const entry = sessions.get(key);
        if (entry) {
          sessions = new Map(sessions);
          sessions.set(key, { ...entry, isDone: true });
          set({ sessions });
        }
        apply(pick(sessions) ? fromSessions(sessions) : DONE_DISPLAY);
      },
      removeSession(key) {
        let sessions = get().sessions;
        if (sessions.has(key)) {
          sessions = new Map(sessions);
          sessions.delete(key);
          set({ sessions });
        }
        apply(fromSessions(sessions));
      },
    };
  });
  return Object.assign(store, { dispose: () => timer !== null && clearTimeout(timer) });
}

export type ActivityStore = ReturnType<typeof createActivityStore>;

export const activityStore = createActivityStore();

export const useActivity = <T>(select: (s: ActivityState) => T) => useStore(activityStore, select);
