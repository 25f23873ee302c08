// The settings window's panes against the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../bridge/fake';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settings';
import { createUpdateStore, useUpdateStore } from '../stores/update';
import { defaultPages, useWidgetPageStore } from '../stores/widgetPages';
import { button, click, mount, settle, unmountAll, type Mounted } from '../testing';
import { ControlCenter } from './ControlCenter';
import { PANE_KEY } from './panes';
import { AboutPane } from './panes/AboutPane';
import { AlertsPane } from './panes/AlertsPane';
import { GeneralPane } from './panes/GeneralPane';
import { LintelPane } from './panes/LintelPane';
import { WidgetsPane } from './panes/WidgetsPane';
import { useTodoStore } from '../widgets/todo/store';

let fake: FakeBridge;

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState(DEFAULT_SETTINGS);
  useWidgetPageStore.setState({ pages: defaultPages(), currentPage: 0, activeSlotConfig: defaultPages()[0]!.slotConfig });
  fake = installFakeBridge(window, 'control-center');
  fake.reply('install_kind', 'direct').reply('get_os_tag', 'linux-6.1.0').reply('plugin:app|version', '1.1.1');
  fake.reply('autostart_is_enabled', false).reply('get_app_icon', null);
});
afterEach(async () => {
  await unmountAll();
  removeFakeBridge(window);
});

const sw = (m: Mounted, label: string) => m.host.querySelector<HTMLButtonElement>(`[role=switch][aria-label="${label}"]`)!;
const on = (m: Mounted, label: string) => sw(m, label).getAttribute('aria-checked') === 'true';
const text = (m: Mounted) => m.host.textContent ?? '';

describe('the window', () => {
  it('opens the stored pane, General for an unknown one, and says it is ready once', async () => {
    fake.reply('control_center_ready', null).reply('close_control_center', null).reply('plugin:window|start_dragging', null);
    localStorage.setItem(PANE_KEY, 'nonsense');
    const m = await mount(<ControlCenter />);
    expect(m.text('h1')).toBe('General');
    await click(button(m.host, 'About'));
    expect(m.text('h1')).toBe('About');
    expect(localStorage.getItem(PANE_KEY)).toBe('about');
    await m.unmount();
    const again = await mount(<ControlCenter />);
    expect(again.text('h1')).toBe('About');
    await click(button(again.host, 'Close settings'));
    again.host.querySelector('.cc-drag-main')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    await settle();
    expect(fake.argsOf('control_center_ready')).toHaveLength(1);
    expect(fake.argsOf('close_control_center')).toHaveLength(1);
    expect(fake.argsOf('plugin:window|start_dragging')).toHaveLength(1);
  });
});

describe('General', () => {
  it('shows launch at login as the core says, and flips back with the error when setting fails', async () => {
    fake.reply('autostart_is_enabled', true).fail('autostart_set', 'The autostart folder is read-only');
    const m = await mount(<GeneralPane />);
    expect(on(m, 'Launch at login')).toBe(true);
    await click(sw(m, 'Launch at login'));
    expect(on(m, 'Launch at login')).toBe(true);
    expect(text(m)).toContain('The autostart folder is read-only');
    expect(fake.argsOf('autostart_set')).toEqual([{ enabled: false }]);
    expect(text(m)).toContain('Start Tirvane when you log in');
  });

  it('binds the full-screen and hotkey switches, telling the core of the hotkey', async () => {
    fake.reply('set_hotkey_enabled', null).reply('hide_window', null).reply('quit_app', null);
    const m = await mount(<GeneralPane />);
    await click(sw(m, 'Toggle with Ctrl + Alt + N'));
    await click(sw(m, 'Hide in full-screen apps'));
    await click(button(m.host, 'Hide'));
    await click(button(m.host, 'Quit'));
    expect(useSettingsStore.getState()).toMatchObject({ globalHotkeyEnabled: false, hideInFullscreen: false });
    expect(fake.argsOf('set_hotkey_enabled')).toEqual([{ enabled: false }]);
    expect(fake.argsOf('hide_window')).toHaveLength(1);
    expect(fake.argsOf('quit_app')).toHaveLength(1);
  });
});

describe('Lintel', () => {
  it('writes the width only once the slider is let go, and only when it changed', async () => {
    const m = await mount(<LintelPane />);
    const width = m.host.querySelector<HTMLInputElement>('input[aria-label=Width]')!;
    const writes: number[] = [];
    const stop = useSettingsStore.subscribe((s, p) => s.collapsedWidth !== p.collapsedWidth && writes.push(s.collapsedWidth));
    const slide = (value: string) =>
      settle(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(width, value);
        width.dispatchEvent(new Event('input', { bubbles: true }));
      });
    await slide('400');
    await slide('500');
    expect(text(m)).toContain('500 px');
    expect(writes).toEqual([]);
    await settle(() => width.dispatchEvent(new Event('pointerup', { bubbles: true })));
    await settle(() => width.dispatchEvent(new Event('keyup', { bubbles: true })));
    stop();
    expect(writes).toEqual([500]);
    await click(sw(m, 'Slim lintel'));
    expect(useSettingsStore.getState().slimLintel).toBe(true);
  });
});

describe('Alerts', () => {
  it('with the master off shows every kind off and disabled, and keeps each kind for later', async () => {
    useSettingsStore.getState().setAlertEnabled('memory', false);
    const m = await mount(<AlertsPane />);
    expect(on(m, 'Charging')).toBe(true);
    expect(on(m, 'Memory')).toBe(false);
    await click(sw(m, 'Show alerts in the lintel'));
    expect(on(m, 'Charging')).toBe(false);
    expect(sw(m, 'Charging').disabled).toBe(true);
    await click(sw(m, 'Show alerts in the lintel'));
    expect([on(m, 'Charging'), on(m, 'Memory')]).toEqual([true, false]);
  });

  it('steps thresholds within their lists, picks the lead time and keeps the levels sorted', async () => {
    const m = await mount(<AlertsPane />);
    await click(button(m.host, 'Raise battery threshold'));
    await click(button(m.host, 'Raise battery threshold'));
    expect(button(m.host, 'Raise battery threshold').disabled).toBe(true);
    await click(button(m.host, 'Lower memory threshold'));
    await click(m.host.querySelector('[role=radio][aria-checked=false]')!);
    await click(button(m.host, '75%'));
    await click(button(m.host, '75%'));
    await click(button(m.host, '50%'));
    expect(useSettingsStore.getState()).toMatchObject({ batteryLowThreshold: 25, memoryThreshold: 80, calendarNotifyBefore: 15, usageAlertThresholds: [75, 90, 100] });
  });

  it('previews a kind in the lintel window without toggling it, and lists the known apps', async () => {
    const previews: unknown[] = [];
    fake.answer('plugin:event|emit_to', (args) => void previews.push(args));
    useSettingsStore.setState({ knownApps: [{ appId: 'org.gnome.Evolution', name: 'Evolution', lastSeen: 1 }] });
    const m = await mount(<AlertsPane />);
    await click(button(m.host, 'Preview Battery low'));
    expect(previews).toEqual([{ target: 'main', event: 'alert-preview', payload: { kind: 'batteryLow' } }]);
    expect(on(m, 'Battery low')).toBe(true);
    expect(m.host.querySelector('[data-app-icon=letter]')?.textContent).toBe('E');
    expect(fake.argsOf('get_app_icon')).toEqual([{ aumid: 'org.gnome.Evolution' }]);
    await click(sw(m, 'Evolution'));
    expect(useSettingsStore.getState().mutedApps).toEqual(['org.gnome.Evolution']);
    await settle(() => useSettingsStore.setState({ usageMeterEnabled: false, knownApps: [] }));
    expect(text(m)).toContain('Turn on the Usage Meter in Integrations first.');
    expect(text(m)).toContain('Apps appear here after they send a notification.');
  });
});

describe('Widgets', () => {
  it('selects the first empty slot, places a picked widget there and moves on', async () => {
    useWidgetPageStore.getState().addPage(); // page 6: two empty slots, and current
    const m = await mount(<WidgetsPane />);
    expect(text(m)).toContain('Page 6 slots');
    expect(text(m)).toContain('Slot 1 is selected.');
    await click(m.host.querySelector('[aria-label="Add Clock to the selected slot"]'));
    expect(text(m)).toContain('Slot 2 is selected.');
    await click(m.host.querySelector('[aria-label="Add Focus Timer to the selected slot"]'));
    const slots = useWidgetPageStore.getState().activeSlotConfig.slots.map((s) => s.widgetId);
    expect(slots[0]).toBe('clock');
    expect(slots[1]).toBe('pomodoro');
    await click(button(m.host, 'Clear slot 1'));
    expect(useWidgetPageStore.getState().activeSlotConfig.slots[0]!.widgetId).toBeNull();
    expect(text(m)).toContain('Slot 1 is selected.');
    expect(text(m)).toContain('In use');
  });

  it('adds pages up to eight and deletes only the sixth and later', async () => {
    const m = await mount(<WidgetsPane />);
    expect(() => button(m.host, 'Delete page 1')).toThrow();
    for (let i = 0; i < 3; i++) await click(button(m.host, 'Add page'));
    expect(() => button(m.host, 'Add page')).toThrow();
    expect(useWidgetPageStore.getState().pages).toHaveLength(8);
    await click(button(m.host, 'Delete page 8'));
    expect(useWidgetPageStore.getState().pages).toHaveLength(7);
    await click(button(m.host, '3'));
    expect(() => button(m.host, 'Delete page 3')).toThrow();
  });

  it('lists the task tags with their counts, and recolours, renames and deletes them in the tasks', async () => {
    useTodoStore.setState({ todos: [], tags: [] });
    let m = await mount(<WidgetsPane />);
    expect(text(m)).not.toContain('Task tags');
    await m.unmount();
    useTodoStore.getState().addTask('buy milk #home #shop');
    useTodoStore.getState().addTask('fix tap #home');
    m = await mount(<WidgetsPane />);
    expect(text(m)).toContain('#home2 tasks');
    expect(text(m)).toContain('#shop1 task');
    const [home, shop] = useTodoStore.getState().tags;
    const swatches = m.host.querySelectorAll('[aria-label="Colour #FF6B6B"]');
    expect(swatches).toHaveLength(2);
    await click(swatches[0]);
    expect(useTodoStore.getState().tags[0]!.color).toBe('#FF6B6B');
    expect(m.host.querySelector('[aria-label="Colour #FF6B6B"]')!.getAttribute('aria-pressed')).toBe('true');
    const rename = async (label: string, value: string) => {
      const field = m.host.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
      await settle(() => {
        field.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, value);
        field.blur();
      });
      return field;
    };
    // Another tag's name is refused and the field shows the tag's own again.
    const refused = await rename('Rename #shop', 'home');
    expect(refused.value).toBe('shop');
    await rename('Rename #shop', 'Errands');
    expect(useTodoStore.getState().tags.find((t) => t.id === shop!.id)!.name).toBe('errands');
    await click(button(m.host, 'Delete #home'));
    expect(useTodoStore.getState().tags.map((t) => t.name)).toEqual(['errands']);
    expect(useTodoStore.getState().todos.every((t) => !t.tags.includes(home!.id))).toBe(true);
    expect(useTodoStore.getState().todos).toHaveLength(2);
  });
});

describe('About', () => {
  it('checks quietly on opening and offers the update found', async () => {
    fake.reply('plugin:updater|check', { rid: 1, version: '1.2.0', currentVersion: '1.1.1', date: null, body: '# New\n- Faster', rawJson: {} }).reply('set_update_tray', null);
    const opened: string[] = [];
    fake.answer('plugin:opener|open_url', ({ url }) => void opened.push(url));
    useUpdateStore.setState({ status: 'idle', supported: true });
    const m = await mount(<AboutPane />);
    await settle();
    expect(text(m)).toContain('Version 1.1.1');
    expect(text(m)).toContain('Version 1.2.0 is available');
    expect(text(m)).toContain('New · Faster');
    expect(text(m)).not.toContain('Rate Tirvane');
    await click(button(m.host, 'Report a bug / send feedbacktirvane.app'));
    expect(opened).toEqual(['https://tirvane.app/feedback?v=1.1.1&os=linux-6.1.0']);
  });

  it.each([
    ['checking', {}, 'Checking for updates…'],
    ['downloading', { version: '1.2.0', progress: 0.4 }, 'Downloading 1.2.0…'],
    ['downloading', { version: '1.2.0', progress: 1 }, 'Installing, Tirvane will restart'],
    ['error', { error: "You're offline or GitHub is unreachable" }, "You're offline or GitHub is unreachable"],
    ['upToDate', { lastChecked: Date.now() - 120_000 }, 'Last checked 2 minutes ago'],
  ] as const)('shows %s', async (status, extra, shown) => {
    fake.answer('plugin:updater|check', () => new Promise(() => {}));
    useUpdateStore.setState({ status, supported: true, ...extra });
    const m = await mount(<AboutPane />);
    expect(text(m)).toContain(shown);
  });

  it('on a store copy shows only where updates come from, and the rating link', async () => {
    fake.reply('install_kind', 'store');
    useUpdateStore.setState({ supported: false, status: 'idle' });
    const m = await mount(<AboutPane />);
    await settle();
    expect(text(m)).toContain('Updates come from your software store');
    expect(text(m)).not.toContain('Check now');
    expect(text(m)).toContain('Rate Tirvane');
  });
});

describe('UpdateStore', () => {
  it('runs one check for two quick presses; a background failure shows nothing', async () => {
    let release = (_: unknown) => {};
    fake.answer('plugin:updater|check', () => new Promise((r) => (release = r)));
    fake.reply('set_update_tray', null);
    const store = createUpdateStore();
    const a = store.getState().check();
    const b = store.getState().check();
    await vi.waitFor(() => expect(store.getState().status).toBe('checking'));
    release(null);
    await Promise.all([a, b]);
    expect(fake.argsOf('plugin:updater|check')).toHaveLength(1);
    expect(store.getState().status).toBe('upToDate');
    fake.fail('plugin:updater|check', 'error sending request');
    await store.getState().check({ background: true });
    expect(store.getState()).toMatchObject({ status: 'upToDate', error: undefined });
  });
});
