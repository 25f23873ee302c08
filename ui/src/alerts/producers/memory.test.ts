import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import { PAST_TURN_MS } from '../../shared/ticks';
import { settle, testContext } from '../testContext';
import type { AppAlert } from '../types';
import { MEMORY_POLL_MS, startMemoryTask } from './memory';

// A turn of the page's grid: the polls then come at whole periods from here.
const START = 1_700_000_010_000 + PAST_TURN_MS;

describe('the memory task', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ now: START });
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  it('alerts at the threshold, then not for five minutes even higher', async () => {
    const ctx = testContext();
    const loads = [84.9, 90];
    ctx.bridge.answer('get_system_stats', () => {
      const ram_percent = loads.shift() ?? 97.4;
      return { ram_percent, ram_used_gb: (ram_percent / 100) * 16, ram_total_gb: 16, cpu_percent: 1 };
    });
    const stop = startMemoryTask(ctx);
    for (let i = 0; i < 12; i++) {
      await settle();
      await vi.advanceTimersByTimeAsync(MEMORY_POLL_MS);
    }
    await settle();
    stop();
    const alerts = ctx.offered as AppAlert[];
    // 90 % at 30 s; the next comes more than 300 s later, at 360 s.
    expect(alerts.map((a) => [a.id, a.hero, a.accent, a.sub])).toEqual([
      [`ram-${START + 30_000}`, '90', '#FF9F0A', '14.4 GB of 16.0 GB in use'],
      [`ram-${START + 360_000}`, '97', '#FF453A', '15.6 GB of 16.0 GB in use'],
    ]);
    expect(alerts[0]).toMatchObject({ glyph: { kind: 'chip', level: 0.9 }, ttl: 12_000, unit: '%' });
  });

  it('follows the threshold setting and skips a failed or malformed reading', async () => {
    const ctx = testContext();
    ctx.settingsStore.getState().setMemoryThreshold(95);
    const answers: unknown[] = ['fail', { ram_percent: 'lots' }, { ram_percent: 94, ram_used_gb: 1, ram_total_gb: 2 },
      { ram_percent: 95, ram_used_gb: 1, ram_total_gb: 2 }];
    ctx.bridge.answer('get_system_stats', () => {
      const next = answers.shift();
      if (next === 'fail') throw 'System stats panicked: x';
      return next;
    });
    const stop = startMemoryTask(ctx);
    for (let i = 0; i < 4; i++) {
      await settle();
      await vi.advanceTimersByTimeAsync(MEMORY_POLL_MS);
    }
    stop();
    expect((ctx.offered as AppAlert[]).map((a) => a.hero)).toEqual(['95']);
  });
});
