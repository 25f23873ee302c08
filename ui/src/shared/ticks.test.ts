import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { repeatEvery } from './ticks';

const T0 = Date.UTC(2026, 0, 5, 12, 0, 0, 300);

beforeEach(() => vi.useFakeTimers({ now: T0 }));
afterEach(() => vi.useRealTimers());

describe('the page grid', () => {
  it('runs periods of whole half seconds together, at the turns, on one timer', () => {
    const runs: string[] = [];
    const log = (name: string) => () => runs.push(`${name}@${Date.now() - T0}`);
    const stops = [repeatEvery(500, log('a')), repeatEvery(1000, log('b')), repeatEvery(1500, log('c'))];
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(3000);
    // 12:00:00.500 is the first turn of the half seconds, 12:00:01 of the seconds, 12:00:01.5
    // of the one and a half seconds; each a few ms past the turn.
    expect(runs).toEqual([
      'a@205', 'a@705', 'b@705', 'a@1205', 'c@1205', 'a@1705', 'b@1705', 'a@2205', 'a@2705', 'b@2705', 'c@2705',
    ]);
    for (const stop of stops) stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('runs once after a stall instead of catching up, and goes on past a throwing task', () => {
    const reported: unknown[] = [];
    vi.stubGlobal('reportError', (err: unknown) => reported.push(err));
    let calls = 0;
    const stopBad = repeatEvery(1000, () => {
      throw new Error('bad');
    });
    const stop = repeatEvery(1000, () => calls++);
    vi.advanceTimersByTime(1000);
    expect(calls).toBe(1);
    // The page slept ten seconds: its timer runs late, once.
    vi.setSystemTime(Date.now() + 10_000);
    vi.advanceTimersByTime(1000);
    expect(calls).toBe(2);
    vi.advanceTimersByTime(1000);
    expect(calls).toBe(3);
    expect(reported).toHaveLength(3);
    stop();
    stopBad();
    vi.unstubAllGlobals();
  });

  it('gives any other period a timer of its own', () => {
    let calls = 0;
    const stop = repeatEvery(250, () => calls++);
    vi.advanceTimersByTime(1000);
    expect(calls).toBe(4);
    stop();
    vi.advanceTimersByTime(1000);
    expect(calls).toBe(4);
  });
});
