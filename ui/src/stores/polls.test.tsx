// Polls whose answer did not change render nothing: each is counted by a profiler around its
// readers while the timers run on.
import { Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { call, type BatteryInfo, type MediaInfo, type SystemStats } from '../bridge';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../bridge/fake';
import { mount, settle, unmountAll } from '../testing';
import SystemWidget, { SYSTEM_POLL_MS } from '../widgets/system/SystemWidget';
import { BATTERY_POLL_MS, startBatteryPoller, useBatteryStore } from './battery';
import { EMPTY_MEDIA, MediaPoller, POLL_MS, useMediaInfo } from './media';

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

const battery: BatteryInfo = { percent: 64, is_charging: false, is_plugged_in: false, time_remaining_min: 180, power_source: 'battery' };
const media: MediaInfo = { ...EMPTY_MEDIA, title: 'Song', artist: 'Artist', is_playing: false, position_ms: 5000, duration_ms: 200_000 };
const stats: SystemStats = { cpu_percent: 12.5, ram_percent: 40, ram_used_gb: 6.4, ram_total_gb: 16, gpu_percent: null, net_download_mbps: 2, net_upload_mbps: 0.1 };

// Each answer is a fresh object, as each reply from the core is.
const fresh = <T,>(value: T) => () => structuredClone(value);

function Battery() {
  return <span data-battery>{useBatteryStore((s) => s.battery.percent)}</span>;
}
function Media({ poller }: { poller: MediaPoller }) {
  return <span data-title>{useMediaInfo(poller).title}</span>;
}

describe('a poll with an unchanged answer', () => {
  it('renders nothing; a changed one renders once', async () => {
    fake.answer('get_battery_info', fresh(battery)).answer('get_media_info', fresh(media)).answer('get_system_stats', fresh(stats));
    const stop = startBatteryPoller(call);
    const poller = new MediaPoller(call);
    const renders = new Map<string, number>();
    const count = (id: string) => renders.set(id, (renders.get(id) ?? 0) + 1);
    const m = await mount(
      <>
        <Profiler id="battery" onRender={count}><Battery /></Profiler>
        <Profiler id="media" onRender={count}><Media poller={poller} /></Profiler>
        <Profiler id="system" onRender={count}><SystemWidget /></Profiler>
      </>,
    );
    // Past the first answers and any springs they started.
    await settle(() => vi.advanceTimersByTime(SYSTEM_POLL_MS + 500));
    expect(m.text('[data-battery]')).toBe('64');
    expect(m.text('[data-title]')).toBe('Song');
    const settled = new Map(renders);

    for (let i = 0; i < 10; i++) await settle(() => vi.advanceTimersByTime(BATTERY_POLL_MS));
    expect(fake.calls.filter((c) => c.cmd === 'get_media_info').length).toBeGreaterThanOrEqual(40000 / POLL_MS);
    expect(renders).toEqual(settled);

    fake.answer('get_battery_info', fresh({ ...battery, percent: 63 }));
    await settle(() => vi.advanceTimersByTime(BATTERY_POLL_MS));
    expect(m.text('[data-battery]')).toBe('63');
    expect(renders.get('battery')).toBe(settled.get('battery')! + 1);
    expect(renders.get('media')).toBe(settled.get('media'));
    stop();
  });
});
