import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { FRESH_INSTALL_KEY, installStorageSync, markFreshInstall, registerSyncedStore } from './persisted';
import { createSettingsStore, SETTINGS_KEY } from './settings';
import { createWidgetPageStore, WIDGET_PAGES_KEY } from './widgetPages';

beforeEach(() => localStorage.clear());

describe('fresh-install flag', () => {
  it.each([
    ['nothing stored', {}, 'pending'],
    ['settings stored', { [SETTINGS_KEY]: '{}' }, null],
    ['flag already done', { [FRESH_INSTALL_KEY]: 'done' }, 'done'],
  ])('%s', (_, entries, expected) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    markFreshInstall();
    expect(localStorage.getItem(FRESH_INSTALL_KEY)).toBe(expected);
  });

  it('ignores web storage that fails', () => {
    expect(() =>
      markFreshInstall(() => {
        throw new Error('denied');
      }),
    ).not.toThrow();
  });
});

describe('cross-window sync', () => {
  let uninstall: () => void;
  afterEach(() => uninstall());

  it('rehydrates the store whose record the other window wrote', async () => {
    const pages = createWidgetPageStore();
    const settings = createSettingsStore();
    registerSyncedStore(WIDGET_PAGES_KEY, pages);
    registerSyncedStore(SETTINGS_KEY, settings);
    uninstall = installStorageSync();

    // The other window's instance writes; only a storage event tells this one.
    const other = createWidgetPageStore();
    other.getState().addPage();
    const otherSettings = createSettingsStore();
    otherSettings.getState().setCollapsedWidth(400);
    expect(pages.getState().pages).toHaveLength(5);

    window.dispatchEvent(new StorageEvent('storage', { key: WIDGET_PAGES_KEY }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'unrelated' }));
    await Promise.resolve();
    expect(pages.getState().pages).toHaveLength(6);
    expect(pages.getState().currentPage).toBe(5);
    expect(settings.getState().collapsedWidth).toBe(320);

    window.dispatchEvent(new StorageEvent('storage', { key: SETTINGS_KEY }));
    await Promise.resolve();
    expect(settings.getState().collapsedWidth).toBe(400);
  });
});

describe('two windows writing one record', () => {
  const storedState = (key: string) => JSON.parse(localStorage.getItem(key)!).state;

  it('keeps the widget pages one window edited and the page the other turned to', async () => {
    const lintel = createWidgetPageStore();
    const settings = createWidgetPageStore();
    settings.getState().assignWidget(0, 'clock');
    // The lintel has not yet heard of the edit when it turns the page.
    lintel.getState().setCurrentPage(2);
    lintel.getState().setCurrentPage(3);
    expect(storedState(WIDGET_PAGES_KEY).currentPage).toBe(3);
    expect(storedState(WIDGET_PAGES_KEY).pages[0].slotConfig.slots[0].widgetId).toBe('clock');

    // Once caught up, the lintel's own edit of the pages wins, built on the other's.
    await lintel.persist.rehydrate();
    expect(lintel.getState().pages[0]!.slotConfig.slots[0]!.widgetId).toBe('clock');
    lintel.getState().setSlotWidths([1]);
    settings.getState().setCurrentPage(1);
    const state = storedState(WIDGET_PAGES_KEY);
    expect(state.currentPage).toBe(1);
    expect(state.pages[3].slotConfig.slotWidths).toEqual([1]);
    expect(state.pages[0].slotConfig.slots[0].widgetId).toBe('clock');
  });

  it('keeps each window\'s settings, and the last write of a field both wrote', () => {
    const lintel = createSettingsStore();
    const settings = createSettingsStore();
    lintel.getState().setWebcamDeviceId('cam-1');
    settings.getState().setAlertsEnabled(false);
    lintel.getState().noteKnownApp({ appId: 'chat', name: 'Chat' });
    settings.getState().setCollapsedWidth(400);
    lintel.getState().setWebcamDeviceId('cam-2');
    settings.getState().setWebcamDeviceId('cam-3');
    lintel.getState().setCollapsedHeight(40);
    expect(storedState(SETTINGS_KEY)).toMatchObject({
      webcamDeviceId: 'cam-3',
      alertsEnabled: false,
      collapsedWidth: 400,
      collapsedHeight: 40,
      knownApps: [{ appId: 'chat', name: 'Chat' }],
    });
  });
});

describe('web storage that refuses writes', () => {
  it('keeps the change in memory and warns', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const setItem = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const settings = createSettingsStore();
    settings.getState().setCollapsedWidth(400);
    expect(settings.getState().collapsedWidth).toBe(400);
    expect(warn).toHaveBeenCalledWith("could not store 'tirvane-settings':", expect.anything());
    setItem.mockRestore();
    warn.mockRestore();
  });
});
