import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createPomodoroStore, POMODORO_KEY, startFocusTicker, type PomodoroData } from './focusTimer';

const owned = (now = () => 1000) => createPomodoroStore({ isOwner: () => true, now });
const record = () => JSON.parse(localStorage.getItem(POMODORO_KEY)!);

beforeEach(() => localStorage.clear());

describe('phase ends', () => {
  it.each<[string, Partial<PomodoroData>, 'tick' | 'skip', Partial<PomodoroData>, boolean]>([
    ['a running work phase at 1 s ends on the next tick', { isRunning: true, secondsLeft: 1 }, 'tick',
      { mode: 'break', secondsLeft: 300, isRunning: false, sessionCount: 1 }, true],
    ['the fourth completed work phase leads to the long break', { isRunning: true, secondsLeft: 1, sessionCount: 3 }, 'tick',
      { mode: 'longBreak', secondsLeft: 900, isRunning: false, sessionCount: 4 }, true],
    ['a break that runs out leads back to work', { mode: 'break', isRunning: true, secondsLeft: 1, sessionCount: 4 }, 'tick',
      { mode: 'work', secondsLeft: 1500, isRunning: false, sessionCount: 4 }, true],
    ['a long break that runs out leads back to work', { mode: 'longBreak', isRunning: true, secondsLeft: 0 }, 'tick',
      { mode: 'work', secondsLeft: 1500, isRunning: false }, true],
    ['skipping a paused work phase counts it like a natural end', { secondsLeft: 700, sessionCount: 7 }, 'skip',
      { mode: 'longBreak', secondsLeft: 900, isRunning: false, sessionCount: 8 }, false],
    ['skipping a running break stops it', { mode: 'break', isRunning: true, secondsLeft: 2 }, 'skip',
      { mode: 'work', secondsLeft: 1500, isRunning: false }, false],
  ])('%s', (_, before, action, after, natural) => {
    const store = owned(() => 42);
    store.setState(before);
    store.getState()[action]();
    expect(store.getState()).toMatchObject(after);
    expect(store.getState().phaseEnd).toEqual({
      from: before.mode ?? 'work',
      to: after.mode,
      natural,
      at: 42,
    });
  });

  it('records no end for a tick while stopped, a countdown step, a pause or a tab pick', () => {
    const store = owned();
    store.setState({ secondsLeft: 2 });
    store.getState().tick();
    expect(store.getState().secondsLeft).toBe(2);
    store.getState().start();
    store.getState().tick();
    expect(store.getState().secondsLeft).toBe(1);
    // Paused with a second left: not an end, so no alert may follow.
    store.getState().pause();
    store.getState().selectMode('longBreak');
    expect(store.getState()).toMatchObject({ mode: 'longBreak', secondsLeft: 900, isRunning: false, sessionCount: 0 });
    expect(store.getState().phaseEnd).toBeNull();
  });

  it('reset stops and refills the current phase', () => {
    const store = owned();
    store.setState({ mode: 'break', secondsLeft: 12, isRunning: true });
    store.getState().reset();
    expect(store.getState()).toMatchObject({ mode: 'break', secondsLeft: 300, isRunning: false });
  });
});

describe('its record', () => {
  it('keeps the seven fields and not the phase end', () => {
    const store = owned();
    store.getState().start();
    store.getState().skip();
    expect(record()).toEqual({
      version: 0,
      state: { mode: 'break', secondsLeft: 300, isRunning: false, sessionCount: 1,
        workDuration: 1500, breakDuration: 300, longBreakDuration: 900 },
    });
  });

  it('resumes a running phase from the stored seconds; broken or missing fields keep their defaults', () => {
    localStorage.setItem(POMODORO_KEY, JSON.stringify({
      version: 0,
      state: { mode: 'nap', secondsLeft: 61, isRunning: true, sessionCount: -2, breakDuration: 'long' },
    }));
    expect(owned().getState()).toMatchObject({
      mode: 'work', secondsLeft: 61, isRunning: true, sessionCount: 0, breakDuration: 300, workDuration: 1500,
    });
  });
});

describe('the ticker', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('counts one second per second, once however often it is started, and stops', () => {
    const store = owned();
    store.getState().start();
    const stop = startFocusTicker(store);
    expect(startFocusTicker(store)).toBe(stop);
    vi.advanceTimersByTime(3000);
    expect(store.getState().secondsLeft).toBe(1497);
    stop();
    vi.advanceTimersByTime(3000);
    expect(store.getState().secondsLeft).toBe(1497);
    // Stopped, it may start again.
    const again = startFocusTicker(store);
    vi.advanceTimersByTime(1000);
    expect(store.getState().secondsLeft).toBe(1496);
    again();
  });
});
