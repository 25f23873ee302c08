// The update, rating, "Up next" and start-up tasks of the lintel, on a fake clock.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import type { CalendarEvent, EventsByDay } from '../../settings/bindings';
import { createUpdateStore, DISMISSED_KEY } from '../../stores/update';
import { FRESH_INSTALL_KEY } from '../../stores/persisted';
import { settle, testContext, type TestContext } from '../testContext';
import type { AppAlert } from '../types';
import { rateDue, RATE_CHECK_MS, RATE_KEY, readRateRecord, startRatingTask } from './rating';
import { startFirstRunAutostart, startFullscreenSetting, startPrefetch } from './startup';
import { startUpdateTask } from './update';
import { startUpNextTask, upNextHero, upNextPass } from './upNext';

const T0 = new Date(2026, 5, 10, 23, 30).getTime();
const DAY = 86_400_000;

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ now: T0 });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

const alerts = (ctx: TestContext) => ctx.offered as AppAlert[];

describe('the update task', () => {
  function setUp(ctx: TestContext, versions: (string | null)[]) {
    let rid = 0;
    ctx.bridge.reply('install_kind', 'direct').reply('set_update_tray', null).reply('plugin:resources|close', null);
    ctx.bridge.answer('plugin:updater|check', () => {
      const version = versions.length > 1 ? versions.shift()! : versions[0]!;
      return version && { rid: ++rid, version, currentVersion: '1.1.1', date: null, body: '- Faster', rawJson: {} };
    });
    return createUpdateStore(ctx.call, ctx.now);
  }

  it('checks 10 s after start and every 6 hours, alerting on each rise only', async () => {
    const ctx = testContext();
    const store = setUp(ctx, ['1.2.0', '1.2.0', null, '1.3.0']);
    const stop = startUpdateTask(ctx, store);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(ctx.bridge.argsOf('plugin:updater|check')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    for (let i = 0; i < 3; i++) await vi.advanceTimersByTimeAsync(21_600_000);
    await settle();
    stop();
    expect(ctx.bridge.argsOf('plugin:updater|check')).toHaveLength(4);
    expect(alerts(ctx).map((a) => a.hero)).toEqual(['1.2.0', '1.3.0']);
    expect(alerts(ctx)[0]).toMatchObject({
      id: `update-1.2.0-${T0 + 10_000}`,
      kind: 'update',
      label: 'Update available',
      sub: 'Ready to install',
      accent: '#0A84FF',
      glyph: { kind: 'download', progress: 1 },
      ttl: 20_000,
      actions: [{ id: 'install', label: 'Update', primary: true }, { id: 'later', label: 'Later' }],
    });
  });

  it('"Later" dismisses that version for good, and a newer one alerts again', async () => {
    const ctx = testContext();
    const store = setUp(ctx, ['1.2.0', '1.2.0', '1.3.0']);
    const stop = startUpdateTask(ctx, store);
    await vi.advanceTimersByTimeAsync(10_000);
    await settle();
    ctx.actions.run('update', 'later', alerts(ctx)[0]!);
    expect(localStorage.getItem(DISMISSED_KEY)).toBe('1.2.0');
    await vi.advanceTimersByTimeAsync(21_600_000);
    await settle();
    expect(store.getState()).toMatchObject({ status: 'available', version: '1.2.0', shouldAlert: false });
    await vi.advanceTimersByTimeAsync(21_600_000);
    await settle();
    stop();
    expect(alerts(ctx).map((a) => a.hero)).toEqual(['1.2.0', '1.3.0']);
  });

  it('the tray item starts the install', async () => {
    const ctx = testContext();
    const store = setUp(ctx, ['1.2.0']);
    ctx.bridge.reply('plugin:updater|download_and_install', null);
    const stop = startUpdateTask(ctx, store);
    await vi.advanceTimersByTimeAsync(10_000);
    await settle();
    ctx.bridge.emit('tray-update-clicked');
    await settle();
    stop();
    expect(ctx.bridge.argsOf('plugin:updater|download_and_install')).toHaveLength(1);
  });
});

describe('the rating prompt', () => {
  const week = { firstRunAt: T0 - 8 * DAY, usageDays: ['2026-06-01', '2026-06-02', '2026-06-03', '2026-06-04', '2026-06-05'], done: false };
  const started = T0 - 11 * 60_000;

  it.each([
    ['all hold', week, started, true, true],
    ['done', { ...week, done: true }, started, true, false],
    ['no first run', { ...week, firstRunAt: null }, started, true, false],
    ['first run 6 days ago', { ...week, firstRunAt: T0 - 6 * DAY }, started, true, false],
    ['four days of use', { ...week, usageDays: week.usageDays.slice(1) }, started, true, false],
    ['the same day five times', { ...week, usageDays: Array(5).fill('2026-06-01') }, started, true, false],
    ['open 9 minutes', week, T0 - 9 * 60_000, true, false],
    ['not quiet (an alert, expanded or full screen)', week, started, false, false],
  ])('%s', (_, record, startedAt, quiet, due) => {
    expect(rateDue(record, T0, startedAt, quiet)).toBe(due);
  });

  function rating(ctx: TestContext, kind: string, state: { alert?: boolean; expanded?: boolean } = {}) {
    ctx.bridge.reply('install_kind', kind);
    return startRatingTask({ ...ctx, storage: () => localStorage, openReview: () => ctx.bridge.emit('opened-review'), alertShown: () => !!state.alert, expanded: () => !!state.expanded });
  }

  it('records the use, and on a store copy prompts once when the gate opens', async () => {
    localStorage.setItem(RATE_KEY, JSON.stringify({ state: { ...week, firstRunAt: T0 - 8 * DAY }, version: 1 }));
    const ctx = testContext();
    let fullscreen: boolean | 'fail' = true;
    ctx.bridge.answer('fullscreen_app_active', () => {
      if (fullscreen === 'fail') throw 'no display';
      return fullscreen;
    });
    const stop = rating(ctx, 'store');
    await settle();
    expect(readRateRecord(localStorage).usageDays).toContain('2026-06-10');
    await vi.advanceTimersByTimeAsync(10 * RATE_CHECK_MS);
    expect(alerts(ctx)).toEqual([]);
    // A failed question counts as no full-screen app.
    fullscreen = 'fail';
    await vi.advanceTimersByTimeAsync(RATE_CHECK_MS);
    await vi.advanceTimersByTimeAsync(5 * RATE_CHECK_MS);
    stop();
    expect(alerts(ctx)).toHaveLength(1);
    expect(alerts(ctx)[0]).toMatchObject({ kind: 'ratePrompt', label: 'TIRVANE', hero: 'Enjoying it?', accent: '#F5A623', glyph: { kind: 'star' } });
    expect(readRateRecord(localStorage).done).toBe(true);
  });

  it('never on a direct install, and starts the first-run clock on a store copy', async () => {
    const direct = testContext();
    const stopDirect = rating(direct, 'direct');
    await settle();
    stopDirect();
    expect(localStorage.getItem(RATE_KEY)).toBeNull();
    const store = testContext();
    const stopStore = rating(store, 'store');
    await settle();
    stopStore();
    expect(readRateRecord(localStorage)).toEqual({ firstRunAt: T0, usageDays: ['2026-06-10'], done: false });
  });
});

const at = (d: number, h: number, m: number, s = 0) => {
  const t = new Date(2026, 5, d, h, m, s);
  const two = (n: number) => String(n).padStart(2, '0');
  return `2026-06-${two(d)}T${two(t.getHours())}:${two(t.getMinutes())}:${two(t.getSeconds())}`;
};
const event = (id: string, start: string, more: Partial<CalendarEvent> = {}): CalendarEvent => ({ id, title: `Event ${id}`, start, end: start, allDay: false, sourceId: 's', ...more });
const byDay = (...events: CalendarEvent[]): EventsByDay => {
  const out: Record<string, CalendarEvent[]> = {};
  for (const e of events) (out[e.start.slice(0, 10)] ??= []).push(e);
  return out;
};

describe('"Up next"', () => {
  it.each([
    [0.4, { hero: 'Now', heroKind: 'text' }],
    [12, { hero: '12', unit: 'm', heroKind: 'number' }],
    [59.6, { hero: '1h', heroKind: 'number' }],
    [90, { hero: '1h', unit: ' 30m', heroKind: 'number' }],
    [120, { hero: '2h', heroKind: 'number' }],
  ])('%d minutes ahead shows %j', (v, hero) => {
    expect(upNextHero(v)).toEqual(hero);
  });

  it('announces within the lead time only, skipping all-day, declined and announced events', () => {
    const announced = new Map<string, number>();
    const events = byDay(
      event('soon', at(10, 23, 45), { meetUrl: 'https://meet.example/x', title: ' Stand\u200B-up\n  call ' }),
      event('past', at(10, 23, 29)),
      event('far', at(11, 0, 45)),
      event('allday', at(10, 0, 0), { allDay: true }),
      event('declined', at(10, 23, 40), { rsvp: 'declined' }),
    );
    const first = upNextPass(announced, events, 60, T0);
    expect(first.map((a) => a.id)).toEqual(['cal-soon']);
    expect(first[0]).toMatchObject({ label: 'Up next', hero: '15', unit: 'm', sub: 'Stand-up call · 23:45', accent: '#FF453A', glyph: { kind: 'dateTile', month: 'JUN', day: 10 }, ttl: 25_000, actions: [{ id: 'join', label: 'Join', primary: true }] });
    expect(upNextPass(announced, events, 60, T0 + 60_000)).toEqual([]);
  });

  it('does not announce an event just after midnight a second time when the date changes', () => {
    const announced = new Map<string, number>();
    const events = byDay(event('late', at(11, 0, 20)));
    expect(upNextPass(announced, events, 60, T0 + 15 * 60_000).map((a) => a.hero)).toEqual(['35']);
    expect(upNextPass(announced, events, 60, new Date(2026, 5, 11, 0, 1).getTime())).toEqual([]);
    expect(announced.size).toBe(1);
    // Forgotten once it has started.
    upNextPass(announced, events, 60, new Date(2026, 5, 11, 0, 21).getTime());
    expect(announced.size).toBe(0);
  });

  it('two events in the same minute: the gate lets the first through', async () => {
    const ctx = testContext();
    ctx.bridge.reply('gcal_open_meeting', null);
    const events = byDay(event('a', at(10, 23, 50), { title: 'Sync' }), event('b', at(10, 23, 50), { title: 'Sync', meetUrl: 'https://meet.example/b' }));
    const stop = startUpNextTask(ctx, { getState: () => ({ events }) });
    stop();
    expect(alerts(ctx).map((a) => a.id)).toEqual(['cal-a', 'cal-b']);
    expect(ctx.shown().map((a) => a.id)).toEqual(['cal-a']);
    const join = startUpNextTask(ctx, { getState: () => ({ events }) });
    ctx.actions.run('calendar', 'join', alerts(ctx)[1]!);
    join();
    await settle();
    expect(ctx.bridge.argsOf('gcal_open_meeting')).toEqual([{ url: 'https://meet.example/b' }]);
  });
});

describe('the start-up steps', () => {
  it('turns launch at login on once after a fresh install, failed or not', async () => {
    for (const outcome of ['ok', 'fail']) {
      localStorage.setItem(FRESH_INSTALL_KEY, 'pending');
      const ctx = testContext();
      if (outcome === 'ok') ctx.bridge.reply('autostart_set', null);
      else ctx.bridge.fail('autostart_set', 'no autostart folder');
      startFirstRunAutostart(ctx, () => localStorage);
      await settle();
      expect(ctx.bridge.argsOf('autostart_set')).toEqual([{ enabled: true }]);
      expect(localStorage.getItem(FRESH_INSTALL_KEY)).toBe('done');
      startFirstRunAutostart(ctx, () => localStorage);
      expect(ctx.bridge.argsOf('autostart_set')).toHaveLength(1);
    }
    const ctx = testContext();
    startFirstRunAutostart(ctx, () => {
      throw new Error('storage refused');
    });
    expect(ctx.bridge.calls).toEqual([]);
  });

  it('hands the full-screen setting to the core at start and on each change', async () => {
    const ctx = testContext();
    ctx.bridge.reply('set_fullscreen_hide_enabled', null);
    const stop = startFullscreenSetting(ctx, ctx.settingsStore);
    ctx.settingsStore.getState().setHideInFullscreen(false);
    ctx.settingsStore.getState().setSlimLintel(true);
    stop();
    ctx.settingsStore.getState().setHideInFullscreen(true);
    await settle();
    expect(ctx.bridge.argsOf('set_fullscreen_hide_enabled')).toEqual([{ enabled: true }, { enabled: false }]);
  });

  it('prefetches the weather when both coordinates are set, and the quotes when there are symbols', async () => {
    const fetched: unknown[] = [];
    const load = {
      weather: async () => (lat: number, lon: number) => fetched.push(['weather', lat, lon]),
      finance: async () => (symbols: readonly string[], range: string) => fetched.push(['quotes', symbols, range]),
    };
    const ctx = testContext();
    startPrefetch(ctx, () => [], load);
    ctx.settingsStore.getState().setWeatherLocation(19.07, 0);
    startPrefetch(ctx, () => [], load);
    await settle();
    expect(fetched).toEqual([]);
    ctx.settingsStore.getState().setWeatherLocation(19.07, 72.87);
    startPrefetch(ctx, () => ['AAPL'], load);
    await settle();
    expect(fetched).toEqual([['weather', 19.07, 72.87], ['quotes', ['AAPL'], '1d']]);
  });
});
