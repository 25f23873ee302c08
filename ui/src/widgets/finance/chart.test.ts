import { describe, expect, it } from 'vitest';

import { axisLabel, chartPoints, labelIndices, linePath, nearestIndex, pricePrefix, rises, signed, tooltipCentre } from './chart';

// Tests run in UTC: Saturday 7 March 2026, 09:30.
const at = Date.UTC(2026, 2, 7, 9, 30) / 1000;

describe('axis labels', () => {
  it.each([
    ['1d', '9:30 AM'],
    ['5d', 'Sat 9 AM'],
    ['1mo', 'Mar 7'],
    ['3mo', 'Mar 7'],
    ['1y', 'Mar 26'],
    ['6mo', 'Sat'],
  ])('%s reads %s', (range, label) => expect(axisLabel(at, range)).toBe(label));

  it('reads noon and midnight in 12-hour form', () => {
    expect(axisLabel(Date.UTC(2026, 2, 7, 12, 5) / 1000, '1d')).toBe('12:05 PM');
    expect(axisLabel(Date.UTC(2026, 2, 7, 0, 0) / 1000, '5d')).toBe('Sat 12 AM');
  });
});

describe('chart geometry', () => {
  it('spans the 200 × 52 box from the lowest to the highest value', () => {
    expect(chartPoints([10, 20, 15])).toEqual([{ x: 0, y: 50 }, { x: 100, y: 2 }, { x: 200, y: 26 }]);
    expect(linePath(chartPoints([10, 20, 15]))).toBe('M0.0,50.0 C50.0,50.0 50.0,2.0 100.0,2.0 C150.0,2.0 150.0,26.0 200.0,26.0');
  });

  it('draws a flat series at y 50 and a single point in the middle', () => {
    expect(chartPoints([5, 5, 5]).map((p) => p.y)).toEqual([50, 50, 50]);
    expect(chartPoints([5])).toEqual([{ x: 100, y: 50 }]);
  });

  it.each([
    [12, [0, 3, 6, 8, 11]],
    [5, [0, 1, 2, 3, 4]],
    [2, [0, 1]],
    [6, [0, 1, 3, 4, 5]],
  ])('%i points label %j', (n, picks) => expect(labelIndices(n)).toEqual(picks));

  it('hovers the nearest point, the first on a tie', () => {
    const points = chartPoints([1, 2, 3]);
    expect(nearestIndex(points, 49)).toBe(0);
    expect(nearestIndex(points, 50)).toBe(0);
    expect(nearestIndex(points, 51)).toBe(1);
    expect(nearestIndex(points, 400)).toBe(2);
  });

  it('keeps the tooltip centre 28 px inside the card', () => {
    expect([tooltipCentre(3, 240), tooltipCentre(120, 240), tooltipCentre(239, 240)]).toEqual([28, 120, 212]);
  });
});

describe('the card figures', () => {
  it.each<[number | null, string, string, boolean]>([
    [5.2849, '+5.28', '+5.28%', true],
    [0, '+0.00', '+0.00%', true],
    [-1.5, '-1.50', '-1.50%', false],
    [null, '—', '—', true],
    [Number.NaN, '—', '—', true],
  ])('%d reads %s', (n, change, pct, rise) => {
    expect([signed(n), signed(n, '%'), rises(n)]).toEqual([change, pct, rise]);
  });

  it('puts the reported currency before a price, and nothing for none', () => {
    expect([pricePrefix('USD'), pricePrefix('EUR'), pricePrefix('CHF'), pricePrefix(null)]).toEqual(['$', '€', 'CHF ', '']);
  });
});
