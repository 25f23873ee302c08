// The focus timer: work phases and breaks, counted down by one ticker in the lintel window.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { ownedStorage, ownsLintelStores, registerLintelStore } from './lintelOwned';
import { isRecord } from './persisted';

export type FocusMode = 'work' | 'break' | 'longBreak';

export interface PomodoroData {
  mode: FocusMode;
  secondsLeft: number;
  isRunning: boolean;
  /** Work phases completed since the store was created. */
  sessionCount: number;
  workDuration: number;
  breakDuration: number;
  longBreakDuration: number;
}

/** How the last phase of this run ended: it ran out (`natural`) or was skipped. */
export interface PhaseEnd {
  from: FocusMode;
  to: FocusMode;
  natural: boolean;
  at: number;
}

export interface PomodoroState extends PomodoroData {
  /** Not persisted; the alerts watch it, so a pause near the end is never taken for an end. */
  phaseEnd: PhaseEnd | null;
  start(): void;
  pause(): void;
  /** Stops and refills the current phase. */
  reset(): void;
  /** One second of countdown while running. */
  tick(): void;
  /** Ends the current phase now, running or not. */
  skip(): void;
  /** A phase picked by the user: full length, stopped; the count stays. */
  selectMode(mode: FocusMode): void;
}

export const POMODORO_KEY = 'tirvane-pomodoro';
export const POMODORO_VERSION = 0;
/** Every fourth completed work phase is followed by the long break. */
export const LONG_BREAK_EVERY = 4;

export const DEFAULT_POMODORO: PomodoroData = {
  mode: 'work',
  secondsLeft: 1500,
  isRunning: false,
  sessionCount: 0,
  workDuration: 1500,
  breakDuration: 300,
  longBreakDuration: 900,
};

export function durationOf(state: PomodoroData, mode: FocusMode): number {
  switch (mode) {
    case 'work':
      return state.workDuration;
    case 'break':
      return state.breakDuration;
    case 'longBreak':
      return state.longBreakDuration;
  }
}

const isMode = (v: unknown): v is FocusMode => v === 'work' || v === 'break' || v === 'longBreak';
const isCount = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0;

/** The stored fields that make sense; a missing or broken one keeps its default. */
export function sanitisePomodoro(stored: unknown): Partial<PomodoroData> {
  if (!isRecord(stored)) return {};
  const out: Partial<PomodoroData> = {};
  if (isMode(stored.mode)) out.mode = stored.mode;
  if (typeof stored.isRunning === 'boolean') out.isRunning = stored.isRunning;
  for (const field of ['secondsLeft', 'sessionCount', 'workDuration', 'breakDuration', 'longBreakDuration'] as const) {
    const value = stored[field];
    if (isCount(value)) out[field] = value;
  }
  return out;
}

export interface PomodoroStoreOptions {
  now?: () => number;
  isOwner?: () => boolean;
}

export function createPomodoroStore({ now = Date.now, isOwner = ownsLintelStores }: PomodoroStoreOptions = {}) {
  return create<PomodoroState>()(
    persist(
      (set, get) => {
        const endPhase = (natural: boolean) => {
          const state = get();
          const from = state.mode;
          let { sessionCount } = state;
          let to: FocusMode = 'work';
          if (from === 'work') {
            sessionCount += 1;
            to = sessionCount % LONG_BREAK_EVERY === 0 ? 'longBreak' : 'break';
          }
          set({
            mode: to,
            secondsLeft: durationOf(state, to),
            isRunning: false,
            sessionCount,
            phaseEnd: { from, to, natural, at: now() },
          });
        };

        return {
          ...DEFAULT_POMODORO,
          phaseEnd: null,
          start: () => set({ isRunning: true }),
          pause: () => set({ isRunning: false }),
          reset: () => set({ isRunning: false, secondsLeft: durationOf(get(), get().mode) }),
          tick: () => {
            const { isRunning, secondsLeft } = get();
            if (!isRunning) return;
            if (secondsLeft <= 1) endPhase(true);
            else set({ secondsLeft: secondsLeft - 1 });
          },
          skip: () => endPhase(false),
          selectMode: (mode) => set({ mode, secondsLeft: durationOf(get(), mode), isRunning: false }),
        };
      },
      {
        name: POMODORO_KEY,
        version: POMODORO_VERSION,
        storage: ownedStorage<Partial<PomodoroState>>(isOwner),
        partialize: ({ mode, secondsLeft, isRunning, sessionCount, workDuration, breakDuration, longBreakDuration }) => ({
          mode,
          secondsLeft,
          isRunning,
          sessionCount,
          workDuration,
          breakDuration,
          longBreakDuration,
        }),
        merge: (stored, current) => ({ ...current, ...sanitisePomodoro(stored) }),
      },
    ),
  );
}

export const usePomodoroStore = createPomodoroStore();
registerLintelStore(POMODORO_KEY, usePomodoroStore);

type PomodoroStore = ReturnType<typeof createPomodoroStore>;

export const TICK_MS = 1000;
const tickers = new Map<PomodoroStore, () => void>();

/**
 * The one countdown of a page, run by the lintel window only. Starting it again while it runs
 * changes nothing. Returns the stopper.
 */
export function startFocusTicker(store: PomodoroStore = usePomodoroStore): () => void {
  const running = tickers.get(store);
  if (running) return running;
  const timer = setInterval(() => store.getState().tick(), TICK_MS);
  const stop = () => {
    clearInterval(timer);
    tickers.delete(store);
  };
  tickers.set(store, stop);
  return stop;
}
