import { afterEach, describe, expect, it, vi } from 'vitest';

import { animate, LedPainter, type CellNodes, type FrameClock } from './LedGrid';
import { ledCell } from './ledPatterns';

describe('the grid patterns', () => {
  it.each([
    // The ripple's modulo is taken into 0 … 2000: a naive % would light the corner at 0.18.
    ['permission', 0, 0, 0.06, '#3b82f6', false],
    ['permission', 4, 0, 0.83, '#93c5fd', true],
    ['thinking', 0, 0, 0.95, '#c4b5fd', true],
    ['thinking', 4, 0, 0.45, '#a78bfa', false],
    ['error', 0, 50, 0.95, '#fecaca', true],
    ['error', 1, 50, 0.3, '#ef4444', false],
    ['error', 0, 150, 0.32, '#ef4444', false],
    ['error', 2, 1650, 0.95, '#fecaca', true],
    // The radar's angle difference is negative here; taken into 0 … 2π it is the beam's head.
    ['scan', 3, 0, 0.96, '#99f6e4', true],
    ['scan', 4, 0, 0.45, '#99f6e4', false],
    ['read', 1, 0, 0.92, '#bae6fd', true],
    ['read', 7, 0, 0.06, '#22d3ee', false],
    ['done', 4, 0, 0.05, '#4ade80', false],
    ['compact', 0, 0, 0.92, '#f8fafc', true],
    ['unknown', 5, 999, 0.25, '#64748b', false],
  ])('%s cell %i at %i ms', (state, i, t, opacity, colour, glow) => {
    const cell = ledCell(state, i, t);
    expect(cell.opacity).toBeCloseTo(opacity, 2);
    expect([cell.colour, cell.glow]).toEqual([colour, glow]);
  });

  it('keeps every opacity within 0 … 1 for every state over a few cycles', () => {
    for (const state of ['thinking', 'read', 'write', 'bash', 'idle', 'permission', 'done', 'reasoning', 'scan', 'web', 'agent', 'compact', 'error']) {
      for (let t = 0; t < 5000; t += 37) {
        for (let i = 0; i < 9; i++) {
          const { opacity } = ledCell(state, i, t);
          expect(opacity, `${state} ${i} ${t}`).toBeGreaterThanOrEqual(0);
          expect(opacity, `${state} ${i} ${t}`).toBeLessThanOrEqual(1);
        }
      }
    }
  });
});

// A cell whose style counts its writes.
function spyNodes() {
  const writes: string[] = [];
  const style = (name: string) => {
    const values: Record<string, string> = {};
    return new Proxy(values, {
      set(target, key, value) {
        writes.push(`${name}.${String(key)}=${value}`);
        target[key as string] = value;
        return true;
      },
    }) as unknown as { opacity: string; backgroundColor: string };
  };
  const nodes: CellNodes[] = Array.from({ length: 9 }, (_, i) => ({ cell: { style: style(`c${i}`) }, glow: { style: style(`g${i}`) } }));
  return { nodes, writes };
}

describe('the painter', () => {
  it('writes a style only when its text changes', () => {
    const { nodes, writes } = spyNodes();
    const painter = new LedPainter(nodes, 'error');
    painter.paint(0);
    // Nine opacities, nine colours, the five lit glows with their colours and four dark glows.
    expect(writes).toHaveLength(9 + 9 + 9 + 5);
    writes.length = 0;
    painter.paint(60);
    expect(writes).toEqual([]);
    painter.paint(150);
    expect(writes.filter((w) => w.startsWith('c0.'))).toEqual(['c0.opacity=0.32', 'c0.backgroundColor=#ef4444']);
    // The dark glow's colour is left as it was.
    expect(writes.filter((w) => w.startsWith('g0.'))).toEqual(['g0.opacity=0.00']);
  });

  it('writes opacity with two decimals', () => {
    const { nodes, writes } = spyNodes();
    new LedPainter(nodes, 'permission').paint(0);
    expect(writes).toContain('c4.opacity=0.83');
  });
});

describe('the frame loop', () => {
  afterEach(() => vi.useRealTimers());

  function fakeClock(reduced: boolean) {
    let now = 0;
    const frames = new Map<number, (t: number) => void>();
    let id = 0;
    const clock: FrameClock = {
      now: () => now,
      request: (frame) => (frames.set(++id, frame), id),
      cancel: (n) => void frames.delete(n),
      reducedMotion: () => reduced,
    };
    // The display's refresh: every pending frame runs each 16 ms.
    const run = (ms: number) => {
      for (let end = now + ms; now < end; ) {
        now += 16;
        vi.advanceTimersByTime(16);
        const due = [...frames];
        frames.clear();
        for (const [, frame] of due) frame(now);
      }
    };
    return { clock, run, pending: () => frames.size };
  }

  it('draws about 30 frames a second and none once stopped', () => {
    vi.useFakeTimers();
    const { clock, run, pending } = fakeClock(false);
    const painted: number[] = [];
    const stop = animate({ paint: (t: number) => painted.push(t) } as unknown as LedPainter, clock);
    run(1000);
    expect(painted.length).toBeGreaterThanOrEqual(20);
    expect(painted.length).toBeLessThanOrEqual(31);
    stop();
    const count = painted.length;
    run(1000);
    expect(painted.length).toBe(count);
    expect(pending()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('draws one frame at 0 under reduced motion', () => {
    vi.useFakeTimers();
    const { clock, run } = fakeClock(true);
    const painted: number[] = [];
    animate({ paint: (t: number) => painted.push(t) } as unknown as LedPainter, clock);
    run(1000);
    expect(painted).toEqual([0]);
  });
});
