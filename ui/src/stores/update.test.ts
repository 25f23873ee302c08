import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { call } from '../bridge/commands';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../bridge/fake';
import { listen } from '../bridge/event';
import {
  CHECK_EVERY_MS,
  createUpdateStore,
  DISMISSED_KEY,
  FIRST_CHECK_MS,
  startUpdateSchedule,
  updateErrorText,
} from './update';

const found = (version: string, rid = 1) => ({
  rid,
  currentVersion: '1.1.1',
  version,
  date: null,
  body: '## Faster\n- less memory',
  rawJson: {},
});

let fake: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  fake = installFakeBridge()
    .reply('install_kind', 'direct')
    .reply('set_update_tray', null)
    .reply('plugin:resources|close', null);
});
afterEach(() => removeFakeBridge());

describe('checking', () => {
  it('offers a found release, tells the tray, and closes the update it replaces', async () => {
    let next = found('1.2.0', 1);
    fake.answer('plugin:updater|check', () => next);
    const store = createUpdateStore(call, () => 42);
    await store.getState().check();
    expect(store.getState()).toMatchObject({ status: 'available', version: '1.2.0', lastChecked: 42, shouldAlert: true });
    next = found('1.3.0', 2);
    await store.getState().check();
    expect(fake.argsOf('plugin:resources|close')).toEqual([{ rid: 1 }]);
    fake.reply('plugin:updater|check', null);
    await store.getState().check();
    expect(store.getState()).toMatchObject({ status: 'upToDate', version: undefined, shouldAlert: false });
    expect(fake.argsOf('set_update_tray')).toEqual([{ version: '1.2.0' }, { version: '1.3.0' }, { version: null }]);
  });

  it('runs one check at a time, and a background check shows neither checking nor its error', async () => {
    let answer: (value: unknown) => void = () => {};
    fake.answer('plugin:updater|check', () => new Promise((resolve) => (answer = resolve)));
    const store = createUpdateStore(call);
    const first = store.getState().check();
    const second = store.getState().check();
    await vi.waitFor(() => expect(store.getState().status).toBe('checking'));
    answer(null);
    await Promise.all([first, second]);
    expect(fake.argsOf('plugin:updater|check')).toHaveLength(1);

    fake.fail('plugin:updater|check', 'error sending request for url (x): Could not resolve host');
    await store.getState().check({ background: true });
    expect(store.getState().status).toBe('upToDate');
    await store.getState().check();
    expect(store.getState()).toMatchObject({ status: 'error', error: "You're offline or GitHub is unreachable" });
  });

  it('does nothing on a packaged installation', async () => {
    fake.reply('install_kind', 'store');
    const store = createUpdateStore(call);
    await store.getState().check();
    await store.getState().install();
    expect(store.getState()).toMatchObject({ supported: false, status: 'idle' });
    expect(fake.argsOf('plugin:updater|check')).toEqual([]);
  });
});

describe('installing', () => {
  it('follows the download on its channel until the program restarts', async () => {
    fake.reply('plugin:updater|check', found('1.2.0', 5));
    const store = createUpdateStore(call);
    await store.getState().check();
    const progress: (number | undefined)[] = [];
    store.subscribe((s) => progress.push(s.progress));
    fake.answer('plugin:updater|download_and_install', ({ rid, onEvent }) => {
      expect(rid).toBe(5);
      fake.send(onEvent.__channel, { event: 'Started', data: { contentLength: 200 } });
      fake.send(onEvent.__channel, { event: 'Progress', data: { chunkLength: 50 } });
      fake.send(onEvent.__channel, { event: 'Progress', data: { chunkLength: 250 } });
      fake.send(onEvent.__channel, { event: 'Finished' });
      return null;
    });
    await store.getState().install();
    expect(progress.filter((p) => p !== undefined)).toEqual([0, 0.25, 1, 1, 1]);
    expect(store.getState().status).toBe('installing');
  });

  it('names a refused signature and keeps the error', async () => {
    fake.reply('plugin:updater|check', found('1.2.0'));
    fake.fail('plugin:updater|download_and_install', 'the update signature does not match the downloaded file');
    const store = createUpdateStore(call);
    await store.getState().check();
    await store.getState().install();
    expect(store.getState()).toMatchObject({
      status: 'error',
      error: "This update isn't signed by Tirvane, so it wasn't installed",
      progress: undefined,
    });
  });
});

it.each([
  ['the update signature was made with key A, not with key B', "This update isn't signed by Tirvane, so it wasn't installed"],
  ['Minisign key mismatch', "This update isn't signed by Tirvane, so it wasn't installed"],
  ['operation timed out', "You're offline or GitHub is unreachable"],
  ['DNS failure', "You're offline or GitHub is unreachable"],
  ['the release feed has no build for linux-x86_64', 'the release feed has no build for linux-x86_64'],
  ['', 'Something went wrong while updating'],
])('error text of %j', (message, text) => {
  expect(updateErrorText(message)).toBe(text);
});

it('remembers a dismissed version, which then raises no alert', async () => {
  fake.reply('plugin:updater|check', found('1.2.0'));
  const store = createUpdateStore(call);
  await store.getState().check();
  store.getState().dismiss();
  expect(localStorage.getItem(DISMISSED_KEY)).toBe('1.2.0');
  expect(store.getState().shouldAlert).toBe(false);
  const later = createUpdateStore(call);
  await later.getState().check();
  expect(later.getState()).toMatchObject({ status: 'available', shouldAlert: false });
});

it('checks 10 s after start and every 6 hours, and installs when the tray item is chosen', async () => {
  vi.useFakeTimers();
  try {
    fake.reply('plugin:updater|check', found('1.2.0')).reply('plugin:updater|download_and_install', null);
    const store = createUpdateStore(call);
    const stop = startUpdateSchedule(store, (event, handler) => listen(event, handler));
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1);
    expect(fake.argsOf('plugin:updater|check')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1 + CHECK_EVERY_MS);
    expect(fake.argsOf('plugin:updater|check')).toHaveLength(2);
    fake.emit('tray-update-clicked');
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.argsOf('plugin:updater|download_and_install')).toHaveLength(1);
    stop();
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(fake.argsOf('plugin:updater|check')).toHaveLength(2);
  } finally {
    vi.useRealTimers();
  }
});
