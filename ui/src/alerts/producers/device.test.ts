import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import { settle, testContext, type TestContext } from '../testContext';
import type { AppAlert } from '../types';
import { batteryFor, glyphDeviceType, startDeviceTask, typeWord } from './device';

describe('device kinds', () => {
  it.each([
    ['headphones', 'Galaxy Buds2', 'earbuds', 'Earbuds'],
    ['headphones', 'WF-1000XM4', 'earbuds', 'Earbuds'],
    ['headphones', 'AirPods Pro', 'earbuds', 'Earbuds'],
    ['headphones', 'WH-1000XM5', 'headphones', 'Headphones'],
    ['gamepad', 'Pad', 'gamepad', 'Controller'],
    ['stylus', 'Pen', 'generic', 'Bluetooth device'],
    ['bluetooth', 'Thing', 'generic', 'Bluetooth device'],
  ])('%s "%s": %s', (deviceType, name, glyph, word) => {
    const type = glyphDeviceType(deviceType, name);
    expect([type, typeWord(type)]).toEqual([glyph, word]);
  });
});

describe('battery look-up', () => {
  const devices = [
    { id: 'laptop', name: 'This PC', battery: 80, battery_known: true, device_type: 'laptop' },
    { id: 'name:Keys', name: 'Keys', battery: 0, battery_known: false, device_type: 'keyboard' },
    { id: 'mac:1', name: ' Galaxy Buds2 (Left) ', battery: 140, battery_known: true, device_type: 'headphones' },
    { id: 'mac:2', name: '', battery: 33, battery_known: true, device_type: 'mouse' },
  ];
  it.each<[string, number | null]>([
    ['galaxy buds2', 100],
    ['Galaxy Buds2 (Left) Hands-Free', 100],
    ['This PC', null],
    ['Keys', null],
    ['', null],
    ['   ', null],
    ['Unknown', null],
  ])('%j → %s', (name, level) => {
    expect(batteryFor(devices, name)).toBe(level);
  });
});

describe('the device task', () => {
  let ctx: TestContext;
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    ctx = testContext();
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  const event = (id: string, name: string, connected: boolean, device_type = 'headphones') =>
    ctx.bridge.emit('device-connection', { id, name, connected, device_type });

  it('announces a disconnection at once and a connection 2 s later with its battery', async () => {
    ctx.bridge.reply('get_connected_devices', [{ name: 'AirPods Pro', battery: 72, battery_known: true, device_type: 'headphones' }]);
    const stop = startDeviceTask(ctx);
    await settle();
    event('mac:1', 'AirPods Pro', false);
    expect(ctx.shown()).toMatchObject([{ label: 'Disconnected', hero: 'AirPods Pro', sub: 'Earbuds',
      glyph: { kind: 'device', deviceType: 'earbuds', connected: false }, ttl: 4000 }]);
    event('mac:1', 'AirPods Pro', true);
    await vi.advanceTimersByTimeAsync(1999);
    expect(ctx.bridge.argsOf('get_connected_devices')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(ctx.shown()[1]).toMatchObject({ id: 'device-on-mac:1-1700000002000', label: 'Connected', hero: '72', unit: '%',
      heroKind: 'number', sub: 'AirPods Pro', glyph: { connected: true, level: 0.72 }, ttl: 5000 });
    stop();
  });

  it('shows two devices that connect together, and one without a level when the look-up fails', async () => {
    ctx.bridge.fail('get_connected_devices', 'bluetooth is off');
    const stop = startDeviceTask(ctx);
    await settle();
    event('mac:1', 'Desk Speaker', true, 'speaker');
    event('mac:2', 'Desk Speaker', true, 'speaker');
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect((ctx.shown() as AppAlert[]).map((a) => [a.hero, a.sub, a.heroKind])).toEqual([
      ['Desk Speaker', 'Speaker', 'text'],
      ['Desk Speaker', 'Speaker', 'text'],
    ]);
    stop();
  });

  it('drops the pending waits when it stops', async () => {
    ctx.bridge.reply('get_connected_devices', []);
    const stop = startDeviceTask(ctx);
    await settle();
    event('mac:1', 'Mouse', true, 'mouse');
    stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(ctx.bridge.argsOf('get_connected_devices')).toHaveLength(0);
    expect(ctx.offered).toEqual([]);
  });
});
