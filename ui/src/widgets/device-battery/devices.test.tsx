import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { ConnectedDevice } from '../../bridge';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { button, click, mount, settle, unmountAll } from '../../testing';
import { WidgetPreviewContext } from '../preview';
import { DeviceList } from './deviceList';
import { batteryFill, computerStatus, levelColour } from './devices';
import DevicesWidget from './DevicesWidget';

const computer = (extra: Partial<ConnectedDevice> = {}): ConnectedDevice => ({
  id: 'laptop', name: 'This PC', battery: 64, battery_known: true, device_type: 'laptop', charging: false, connected: true, ...extra,
});
const device = (id: string, extra: Partial<ConnectedDevice> = {}): ConnectedDevice => ({
  id, name: id, battery: 80, battery_known: true, device_type: 'headphones', charging: false, connected: true, ...extra,
});

describe('reading the levels', () => {
  it.each<[string, Partial<ConnectedDevice>, boolean | null, string]>([
    ['charging', { battery: 40, charging: true }, true, 'Charging'],
    ['full on mains, so not charging', { battery: 100 }, true, 'Plugged in'],
    ['a desktop without a battery', { battery: 0, battery_known: false }, true, 'No battery'],
    ['on battery', { battery: 21 }, false, 'On battery'],
    ['low', { battery: 20 }, false, 'Low battery'],
    ['mains not known yet', { battery: 50 }, null, 'On battery'],
  ])('the computer %s reads its status', (_, entry, plugged, status) => {
    expect(computerStatus(computer(entry), plugged)).toBe(status);
  });

  it.each([
    [5, true, '#5AC8FA'],
    [10, false, '#FF5F57'],
    [11, false, '#F5A623'],
    [20, false, '#F5A623'],
    [21, false, '#30D158'],
  ])('level %i (charging %s) is %s', (level, charging, colour) => expect(levelColour(level, charging)).toBe(colour));

  it('never draws a battery emptier than a sliver or fuller than full', () => {
    expect([batteryFill(0), batteryFill(55), batteryFill(140)]).toEqual([6, 55, 100]);
  });
});

describe('the devices widget', () => {
  let fake: FakeBridge;
  let list: DeviceList;
  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFakeBridge();
    fake.reply('get_battery_info', { percent: 64, is_charging: false, is_plugged_in: false, time_remaining_min: null, power_source: 'battery' });
    list = new DeviceList();
  });
  afterEach(async () => {
    await unmountAll();
    removeFakeBridge();
    vi.useRealTimers();
  });
  const requests = () => fake.argsOf('get_connected_devices').length;

  it('scans until the first answer, then shows the computer and the devices as received', async () => {
    let answer: (l: ConnectedDevice[]) => void = () => {};
    fake.answer('get_connected_devices', () => new Promise((resolve) => (answer = resolve)));
    const m = await mount(<DevicesWidget list={list} />);
    expect(m.host.textContent).toContain('Scanning devices…');
    await settle(() => answer([computer(), device('mac:1', { name: 'Buds' }), device('mac:2', { name: 'Pen', battery_known: false, battery: 0, device_type: 'stylus' })]));
    expect(m.text('[data-status]')).toBe('On battery');
    expect(m.all('li').map((li) => li.textContent)).toEqual(['Buds80%', 'PenConnected']);
    expect(m.all('[data-device="mac:2"] [data-battery]')).toHaveLength(0);
  });

  it('shows the empty state once a request failed, and one list for callers of one request', async () => {
    fake.fail('get_connected_devices', 'Command get_connected_devices not found');
    const m = await mount(<DevicesWidget list={list} />);
    await settle();
    expect(m.host.textContent).toContain('No devices connected');

    fake.reply('get_connected_devices', [computer()]);
    await settle(() => Promise.all([list.request(), list.request()]));
    expect(requests()).toBe(2);
    fake.fail('get_connected_devices', 'busy');
    await settle(() => list.request());
    expect(list.devices).toEqual([computer()]);
  });

  it('asks every 60 s, and once 2.5 s after the last of several connection events', async () => {
    fake.reply('get_connected_devices', [computer()]);
    await mount(<DevicesWidget list={list} />);
    await settle(() => vi.advanceTimersByTimeAsync(60_000));
    expect(requests()).toBe(2);
    for (let i = 0; i < 3; i++) {
      await settle(() => fake.emit('device-connection', { id: 'mac:1', name: 'Buds', connected: true, device_type: 'headphones' }));
      await settle(() => vi.advanceTimersByTimeAsync(900));
    }
    expect(requests()).toBe(2);
    await settle(() => vi.advanceTimersByTimeAsync(1600));
    expect(requests()).toBe(3);
  });

  it('in a preview asks once at mount, and neither polls, listens nor refreshes', async () => {
    fake.reply('get_connected_devices', [computer()]);
    const m = await mount(
      <WidgetPreviewContext.Provider value>
        <DevicesWidget list={list} />
      </WidgetPreviewContext.Provider>,
    );
    await settle(() => vi.advanceTimersByTimeAsync(120_000));
    expect(fake.listenerCount('device-connection')).toBe(0);
    await click(button(m.host, 'Refresh'));
    expect(requests()).toBe(1);
  });
});
