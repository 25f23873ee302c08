import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { mount, settle, unmountAll } from '../../testing';
import { cpuLoad, netText } from './system';
import SystemWidget from './SystemWidget';

describe('reading the figures', () => {
  it.each([
    [59.4, 59, '#30D158'],
    [59.6, 60, '#FF9500'],
    [84.4, 84, '#FF9500'],
    [84.5, 85, '#FF3B30'],
    [85, 85, '#FF3B30'],
  ])('CPU %d%% is level %d in %s', (cpu, level, colour) => {
    expect(cpuLoad(cpu)).toMatchObject({ level, colour });
  });

  it.each([
    [0.4, '400K'],
    [12.7, '13M'],
    [1, '1M'],
    [0, '0K'],
    // Rounded after the choice of unit, as the rule has it.
    [0.9996, '1000K'],
  ])('%d Mbit/s reads %s', (mbps, text) => expect(netText(mbps)).toBe(text));
});

describe('the system widget', () => {
  let fake: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFakeBridge();
  });
  afterEach(async () => {
    await unmountAll();
    removeFakeBridge();
    vi.useRealTimers();
  });

  const stats = { cpu_percent: 91, ram_percent: 40.4, ram_used_gb: 6, ram_total_gb: 16, gpu_percent: null, net_download_mbps: 12.7, net_upload_mbps: 0.4 };
  const value = (m: { text(s: string): string | null }, bar: string) => m.text(`[data-bar="${bar}"] [data-value]`);

  it('shows zeros until its first poll 2 s in, the figures after, and zeros again after a failure', async () => {
    fake.reply('get_system_stats', stats);
    const m = await mount(<SystemWidget />);
    expect([value(m, 'CPU'), value(m, 'NET')]).toEqual(['0%', '↑0K ↓0K']);
    await settle(() => vi.advanceTimersByTimeAsync(1999));
    expect(fake.argsOf('get_system_stats')).toHaveLength(0);
    await settle(() => vi.advanceTimersByTimeAsync(1));
    expect([value(m, 'CPU'), value(m, 'RAM'), value(m, 'NET')]).toEqual(['91%', '40%', '↑400K ↓13M']);
    expect(m.all('[data-bar="GPU"]')).toHaveLength(0);

    fake.fail('get_system_stats', 'System stats panicked: x');
    await settle(() => vi.advanceTimersByTimeAsync(2000));
    expect(value(m, 'CPU')).toBe('0%');

    fake.reply('get_system_stats', { ...stats, gpu_percent: 33.3 });
    await settle(() => vi.advanceTimersByTimeAsync(2000));
    expect(value(m, 'GPU')).toBe('33%');
  });
});
