import { describe, expect, it } from 'vitest';

import { edgeX, palette, retarget, startFill, step } from './fill';

describe('liquid fill', () => {
  it('settles on its level without leaving the box', () => {
    const fill = startFill(10);
    expect(retarget(fill, 100)).toBe(true);
    let highest = 0;
    for (let i = 0; i < 200; i++) {
      step(fill);
      highest = Math.max(highest, fill.current);
      for (const y of [0, 9, 18, 36]) expect(edgeX(fill, y)).toBeLessThanOrEqual(210);
    }
    expect(highest).toBeLessThanOrEqual(1);
    expect(fill.current).toBeCloseTo(1, 3);
  });

  it('stirs only for a change of more than half a point', () => {
    const fill = startFill(50);
    expect(retarget(fill, 50.4)).toBe(false);
    expect(fill.targetAmplitude).toBe(2.5);
    expect(retarget(fill, 52)).toBe(true);
    expect(fill.targetAmplitude).toBe(6);
  });

  it.each([
    ['volume', 80, 'rgba(255,185,0,0.92)'],
    ['volume', 81, 'rgba(255,140,0,0.95)'],
    ['brightness', 89, 'rgba(100,215,255,0.92)'],
    ['brightness', 90, 'rgba(255,218,10,0.90)'],
  ] as const)('%s at %i has the edge %s', (kind, level, edge) => {
    expect(palette(kind, level).edge).toBe(edge);
  });
});
