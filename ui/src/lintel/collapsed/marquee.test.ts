import { describe, expect, it } from 'vitest';

import { Marquee, marqueeOffset, type MarqueeClock } from './marquee';

/** A clock the test moves by hand, with animation frames 16 ms apart. */
function manualClock() {
  let now = 0;
  let queue: { at: number; fn: () => void; id: number }[] = [];
  let ids = 0;
  const schedule = (at: number, fn: () => void) => {
    const id = ++ids;
    queue.push({ at, fn, id });
    return () => void (queue = queue.filter((q) => q.id !== id));
  };
  const clock: MarqueeClock = {
    now: () => now,
    after: (ms, fn) => schedule(now + ms, fn),
    nextFrame: (fn) => schedule(Math.ceil((now + 0.001) / 16) * 16, fn),
  };
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      queue.sort((a, b) => a.at - b.at || a.id - b.id);
      const next = queue[0];
      if (!next || next.at > end) break;
      queue.shift();
      now = next.at;
      next.fn();
    }
    now = end;
  };
  return { clock, advance, pending: () => queue.length };
}

function harness() {
  const { clock, advance, pending } = manualClock();
  const offsets: [number, number][] = [];
  const fades: [number, number, number][] = [];
  const marquee = new Marquee(
    { offset: (px) => offsets.push([clock.now(), px]), opacity: (v, ms) => fades.push([clock.now(), v, ms]) },
    clock,
  );
  return { marquee, advance, pending, offsets, fades };
}

describe('the marquee', () => {
  it('stands still when the title fits', () => {
    const h = harness();
    h.marquee.start(0);
    h.advance(10_000);
    expect(h.offsets).toEqual([[0, 0]]);
    expect(h.pending()).toBe(0);
  });

  it('waits 1.4 s, then moves one device pixel per step, writing only new offsets, up to the overflow', () => {
    const h = harness();
    h.marquee.start(3, 2);
    h.advance(1400);
    expect(h.offsets).toEqual([[0, 0]]);
    h.advance(1000);
    const moves = h.offsets.slice(1);
    // Where the time since the scroll began puts it, each a new offset, ending on the overflow.
    for (const [t, px] of moves) expect(px).toBe(marqueeOffset(t - 1400, 3, 2));
    expect(moves.map(([, px]) => px)).toEqual([...new Set(moves.map(([, px]) => px))].sort((a, b) => a - b));
    expect(moves.at(-1)![1]).toBe(3);
    // At least a step (41.7 ms) apart, the first one step after the wait.
    expect(moves[0]![0]).toBeGreaterThanOrEqual(1400 + 41);
    for (let i = 1; i < moves.length; i++) expect(moves[i]![0] - moves[i - 1]![0]).toBeGreaterThanOrEqual(41);
  });

  it('holds 2 s at the end, fades out, jumps back, fades in and goes again after 1.2 s', () => {
    const h = harness();
    h.marquee.start(1, 1);
    h.advance(1400 + 200);
    const end = h.offsets.at(-1)![0];
    expect(h.offsets.at(-1)![1]).toBe(1);
    h.advance(2000 + 450 + 80 + 450 + 1200 + 200);
    expect(h.fades.slice(1)).toEqual([[end + 2000, 0, 450], [end + 2000 + 450 + 80, 1, 450]]);
    expect(h.offsets.filter(([, px]) => px === 0).map(([t]) => t)).toEqual([0, end + 2450]);
    expect(h.offsets.at(-1)![1]).toBe(1);
    expect(h.offsets.at(-1)![0]).toBeGreaterThan(end + 2450 + 80 + 450 + 1200);
  });

  it('starts over from the wait when the title changes, and stops for good when the row goes', () => {
    const h = harness();
    h.marquee.start(50, 1);
    h.advance(2000);
    h.marquee.start(50, 1);
    expect(h.offsets.at(-1)).toEqual([2000, 0]);
    h.advance(1399);
    expect(h.offsets.at(-1)).toEqual([2000, 0]);
    h.marquee.stop();
    h.advance(60_000);
    expect(h.offsets.at(-1)).toEqual([2000, 0]);
    expect(h.pending()).toBe(0);
  });
});
