import { describe, expect, it } from 'vitest';

import type { BatteryInfo } from '../../bridge';
import type { AppAlert } from '../types';
import { CHARGING_START, chargeSub, chargingStep, LEVEL_START, levelStep } from './battery';

const reading = (percent: number, plugged = false, minutes: number | null = null): BatteryInfo => ({
  percent, is_plugged_in: plugged, is_charging: plugged && percent < 100, time_remaining_min: minutes,
  power_source: plugged ? 'ac' : 'battery',
});

/** Labels and heroes of the alerts a sequence of readings raises, threshold 20. */
function levels(readings: BatteryInfo[]) {
  let state = LEVEL_START;
  const out: string[] = [];
  for (const r of readings) {
    const step = levelStep(state, r, 20, 0);
    state = step.state;
    if (step.alert) out.push(`${step.alert.label} ${step.alert.hero}`);
  }
  return out;
}

describe('battery levels', () => {
  it.each<[string, BatteryInfo[], string[]]>([
    ['starting on battery at 15 % waits for the critical level', [15, 14, 12, 11, 10, 9, 8].map((p) => reading(p)), ['Battery critical 10']],
    ['plugged in, then unplugged at 15 %', [reading(15), reading(15, true), reading(15)], ['Battery low 15']],
    ['starting at or below the critical level', [reading(7), reading(6), reading(5)], ['Battery critical 7']],
    ['draining from full', [80, 40, 20, 19, 15, 10, 9].map((p) => reading(p)), ['Battery low 20', 'Battery critical 10']],
    ['low again only after climbing 5 points clear', [reading(30), reading(20), reading(24), reading(19), reading(25), reading(20)],
      ['Battery low 20', 'Battery low 20']],
    ['charging to full, once until unplugged', [reading(99, true), reading(100, true), reading(100, true), reading(99), reading(100, true)],
      ['Fully charged 100', 'Fully charged 100']],
    ['full already at start is not announced', [reading(100, true), reading(100, true)], []],
    ['no battery', [reading(0, true), reading(0), reading(0)], []],
  ])('%s', (_, readings, expected) => {
    expect(levels(readings)).toEqual(expected);
  });

  it('draws the critical alert apart from the low one', () => {
    const critical = levelStep(LEVEL_START, reading(8), 20, 5).alert!;
    expect(critical).toMatchObject({ id: 'battery-low-5', kind: 'batteryLow', sub: 'Plug in now', accent: '#FF453A',
      glyph: { kind: 'cell', level: 0.08, mode: 'low' }, ttl: 8000 });
  });
});

describe('charging', () => {
  it.each([
    [42, '~42m to full'],
    [60, '~1h to full'],
    [125, '~2h 5m to full'],
    [0, 'Plugged in'],
    [null, 'Plugged in'],
  ])('%s minutes: %s', (minutes, sub) => {
    expect(chargeSub(minutes)).toBe(sub);
  });

  const run = (readings: [BatteryInfo, boolean][]) => {
    let state = CHARGING_START;
    const out: AppAlert[] = [];
    for (const [r, home] of readings) {
      const step = chargingStep(state, r, home, 0);
      state = step.state;
      if (step.alert) out.push(step.alert);
    }
    return out;
  };

  it('announces starting on mains power once, and each later plug-in', () => {
    const alerts = run([[reading(87, true, 42), false], [reading(88, true), false], [reading(88), false], [reading(88, true), false]]);
    expect(alerts.map((a) => [a.hero, a.sub])).toEqual([['87', '~42m to full'], ['88', 'Plugged in']]);
    expect(alerts[0]).toMatchObject({ kind: 'charging', accent: '#FFD600', glyph: { kind: 'bolt', level: 0.87 }, ttl: 3500 });
  });

  it('stays quiet while the music panel is open under the pointer, and without a battery', () => {
    expect(run([[reading(50, true), true], [reading(50, true), false]])).toEqual([]);
    expect(run([[reading(0, true), false]])).toEqual([]);
  });
});
