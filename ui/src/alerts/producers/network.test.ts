import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import { settle, testContext } from '../testContext';
import type { AppAlert } from '../types';
import { NETWORK_START, networkStep, startNetworkTask, type NetworkReading } from './network';

const on = (kind: NetworkReading['kind'] = 'wifi', name: string | null = 'Home-5G'): NetworkReading => ({ online: true, kind, name });
const off: NetworkReading = { online: false, kind: 'none', name: null };

/** The alerts a sequence of readings raises. */
function run(readings: NetworkReading[]): Partial<AppAlert>[] {
  let state = NETWORK_START;
  const alerts: Partial<AppAlert>[] = [];
  readings.forEach((reading, i) => {
    const step = networkStep(state, reading, i);
    state = step.state;
    if (step.alert) alerts.push({ label: step.alert.label, hero: step.alert.hero, sub: step.alert.sub, glyph: step.alert.glyph });
  });
  return alerts;
}

describe('network readings', () => {
  it.each<[string, NetworkReading[], Partial<AppAlert>[]]>([
    ['one reading down', [on(), off, on()], []],
    ['two readings down', [on(), off, off], [{ label: 'Offline', hero: 'Home-5G', sub: 'Wi-Fi connection lost' }]],
    ['down and staying down', [on(), off, off, off], [{ label: 'Offline' }]],
    ['coming up', [off, on('ethernet', 'Wired 1'), on('ethernet', 'Wired 1')],
      [{ label: 'Back online', hero: 'Wired 1', sub: 'Ethernet connected', glyph: { kind: 'ethernet', online: true } }]],
    ['flapping', [on(), off, on(), off, on()], []],
    ['a nameless cable pulled', [on('ethernet', null), off, off],
      [{ hero: 'Ethernet', sub: 'Cable unplugged', glyph: { kind: 'ethernet', online: false } }]],
    ['never seen online', [off, off, on('cellular', null), on('cellular', null)],
      [{ label: 'Back online', hero: 'Cellular', sub: 'Cellular connected' }]],
    ['the connection changing while online is remembered', [on('wifi', 'Cafe'), on('ethernet', null), off, off],
      [{ hero: 'Ethernet', sub: 'Cable unplugged' }]],
    ['a lost phone connection', [on('cellular', null), off, off], [{ hero: 'Cellular', sub: 'Cellular connection lost', glyph: { kind: 'wifi', online: false } }]],
  ])('%s', (_, readings, expected) => {
    expect(run(readings)).toMatchObject(expected);
  });

  it('assumes Wi-Fi when it went down before any connection was seen', () => {
    const step = networkStep({ confirmed: true, differing: 1, kind: null, name: null }, off, 0);
    expect(step.alert).toMatchObject({ hero: 'Wi-Fi', sub: 'Wi-Fi connection lost', glyph: { kind: 'wifi' } });
  });
});

describe('the network task', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  it('polls every 5 s and a failed reading does not count', async () => {
    localStorage.clear();
    const ctx = testContext();
    const answers: (NetworkReading | string)[] = [on(), off, 'failed', 'failed', off];
    ctx.bridge.answer('get_network_status', () => {
      const next = answers.shift()!;
      if (typeof next === 'string') throw next;
      return next;
    });
    const stop = startNetworkTask(ctx);
    for (let i = 0; i < 4; i++) {
      await settle();
      expect(ctx.shown()).toEqual([]);
      await vi.advanceTimersByTimeAsync(5000);
    }
    await settle();
    expect(ctx.shown().map((a) => (a as AppAlert).label)).toEqual(['Offline']);
    stop();
  });
});
