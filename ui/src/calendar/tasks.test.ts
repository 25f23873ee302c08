import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../bridge/fake';
import { settle, testContext, type TestContext } from '../alerts/testContext';
import type { AppAlert } from '../alerts/types';
import type { CalendarEvent } from './model';
import { createCalendarStore, type CalendarStore } from './store';
import {
  INVITES_SEEN_KEY, NOT_A_CALENDAR, icalSyncer, startGoogleCalendarBridge, startIcalSync, syncErrorText,
} from './tasks';
import { createGcalStatusWatcher } from './statusWatcher';
import { registerCalendarWidget } from './visibility';
// The records exactly as the core writes them (its own tests hold it to this file).
import core from '../../../tests/commands/golden/gcal_records.json';

const feed = (title: string) =>
  `BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:${title}\r\nDTSTART:20250303T090000\r\nDTEND:20250303T091500\r\nSUMMARY:${title}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n`;
const titles = (store: CalendarStore) => Object.values(store.getState().events).flat().map((e) => e.title);

// Seals that a test can read, each sealing different like the core's.
let seals = 0;
const vault = {
  protect: async (url: string) => `sealed-${++seals}:${btoa(url)}`,
  unprotect: async (blob: string) => {
    if (!blob.startsWith('sealed-')) throw 'not sealed data';
    return atob(blob.slice(blob.indexOf(':') + 1));
  },
};

let ctx: TestContext;
let store: CalendarStore;
let ids: number;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date(2025, 2, 3, 8, 0));
  localStorage.clear();
  ctx = testContext();
  ids = 0;
  store = createCalendarStore({ newId: () => `s${++ids}`, vault, ownedFields: () => ['selectedDate', 'status', 'sources'] });
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

describe('syncErrorText', () => {
  it.each([
    ['HTTP 403 Forbidden', 'Access denied. Use the secret address in iCal format, not the public link.'],
    ['HTTP 404 Not Found', 'Address not found (404). Copy the iCal address again.'],
    ['HTTP 503 Service Unavailable', 'The calendar server had a problem. It will retry in 15 minutes.'],
    ['URL not allowed: only public http/https calendar feeds are supported', 'Only public web addresses (https) work.'],
    ['Fetch failed: Could not resolve host', "Couldn't reach the calendar server. Check your connection."],
    ['operation timed out', "Couldn't reach the calendar server. Check your connection."],
    ['', 'Sync failed.'],
    [`${'z'.repeat(130)}`, `${'z'.repeat(117)}…`],
    ['bad answer from https://cal.example.com/private/s3cr3t/basic.ics?token=abc', 'bad answer from https://cal.example.com/…'],
  ])('%j', (error, text) => {
    expect(syncErrorText(error)).toBe(text);
  });
});

describe('IcalSync', () => {
  const add = (name: string, url: string) => store.getState().addSource({ name, url, color: '#FF0000', enabled: true });

  it('fetches every enabled feed, keeps a failing feed\'s events and records each status', async () => {
    const a = add('A', 'https://a.example/a.ics');
    const b = add('B', 'https://b.example/b.ics');
    add('Off', 'https://c.example/c.ics');
    store.getState().toggleSource('s3');
    const bodies: Record<string, string | Error> = { 'https://a.example/a.ics': feed('Alpha'), 'https://b.example/b.ics': feed('Beta') };
    ctx.bridge.answer('fetch_ical', ({ url }: { url: string }) => {
      const body = bodies[url];
      if (body instanceof Error) throw body.message;
      return body;
    });
    const sync = icalSyncer(ctx, store);
    await sync();
    expect(titles(store).sort()).toEqual(['Alpha', 'Beta']);
    expect(ctx.bridge.argsOf('fetch_ical')).toHaveLength(2);

    bodies['https://b.example/b.ics'] = '<html>sign in</html>';
    bodies['https://a.example/a.ics'] = new Error('HTTP 404 Not Found');
    await sync();
    expect(titles(store).sort()).toEqual(['Alpha', 'Beta']);
    expect(store.getState().status).toEqual({
      [a]: { at: Date.now(), ok: false, count: 0, error: 'Address not found (404). Copy the iCal address again.' },
      [b]: { at: Date.now(), ok: false, count: 0, error: NOT_A_CALENDAR },
    });
  });

  it('never lets an older run bring back a feed removed meanwhile', async () => {
    const a = add('A', 'https://a.example/a.ics');
    const answers: ((text: string) => void)[] = [];
    ctx.bridge.answer('fetch_ical', () => new Promise<string>((resolve) => answers.push(resolve)));
    const sync = icalSyncer(ctx, store);
    const older = sync();
    await settle();
    store.getState().removeSource(a);
    const newer = sync();
    answers[0]!(feed('Gone'));
    await Promise.all([older, newer]);
    expect(titles(store)).toEqual([]);
    expect(store.getState().status).toEqual({});
  });

  it('runs at once, when the feeds change, every 15 minutes and when asked', async () => {
    ctx.bridge.reply('fetch_ical', feed('Alpha'));
    const stop = startIcalSync(ctx, store);
    await settle();
    expect(ctx.bridge.argsOf('fetch_ical')).toHaveLength(0);
    add('A', 'https://a.example/a.ics');
    await settle();
    expect(ctx.bridge.argsOf('fetch_ical')).toHaveLength(1);
    store.getState().setSelectedDate('2025-03-05');
    await vi.advanceTimersByTimeAsync(900_000);
    expect(ctx.bridge.argsOf('fetch_ical')).toHaveLength(2);
    ctx.bridge.emit('calendar-sync-now');
    ctx.bridge.emit('gcal-changed');
    await settle();
    expect(ctx.bridge.argsOf('fetch_ical')).toHaveLength(4);
    stop();
    await vi.advanceTimersByTimeAsync(900_000);
    expect(ctx.bridge.argsOf('fetch_ical')).toHaveLength(4);
  });
});

const gevent = (id: string, start: string, over: Record<string, unknown> = {}) => ({
  id, calendarId: 'primary', title: `T ${id}`, start, end: start, allDay: false, ...over,
});
const result = (...events: unknown[]) => ({ events, failedCalendarIds: [], syncedAt: 1 });
const invites = (c: TestContext) => c.offered.filter((i): i is AppAlert => i.type === 'alert' && i.kind === 'invite');

describe('GoogleCalendarBridge', () => {
  const start = () => startGoogleCalendarBridge({ ...ctx, storage: () => localStorage }, store);

  beforeEach(() => {
    ctx.bridge.reply('gcal_status', { signedIn: true }).reply('gcal_set_fast_poll', null).reply('plugin:opener|open_url', null);
  });

  it('takes the last result at start silently, then alerts each new future invite once', async () => {
    ctx.bridge.reply('gcal_last_result', result(gevent('old', '2025-03-04T09:00:00Z', { rsvp: 'needsAction' })));
    const stop = start();
    await settle();
    expect(titles(store)).toEqual(['T old']);
    expect(invites(ctx)).toEqual([]);
    expect(JSON.parse(localStorage.getItem(INVITES_SEEN_KEY)!)).toEqual(['old']);

    const next = result(
      gevent('old', '2025-03-04T09:00:00Z', { rsvp: 'needsAction' }),
      gevent('new', '2025-03-05T09:00:00Z', { rsvp: 'needsAction', organizer: 'Ada' }),
      gevent('past', '2025-03-02T09:00:00Z', { rsvp: 'needsAction' }),
    );
    ctx.bridge.emit('gcal-synced', { ok: true, needsReauth: false, result: next });
    ctx.bridge.emit('gcal-synced', { ok: true, needsReauth: false, result: next });
    expect(invites(ctx).map((a) => [a.id, a.hero, a.sub, a.glyph])).toEqual([
      ['invite-new', 'Ada', 'T new · Wed 9:00 AM', { kind: 'dateTile', month: 'MAR', day: 5 }],
    ]);
    ctx.actions.run('invite', 'open', invites(ctx)[0]!);
    expect(ctx.bridge.argsOf('plugin:opener|open_url')).toEqual([{ url: 'https://calendar.google.com/calendar/u/0/r' }]);
    stop();
  });

  it('keeps the events of a calendar that failed this time, and ignores a failed sync', async () => {
    ctx.bridge.reply('gcal_last_result', result(gevent('w', '2025-03-04T09:00:00Z', { calendarId: 'work' }), gevent('h', '2025-03-04T10:00:00Z', { calendarId: 'home' })));
    const stop = start();
    await settle();
    ctx.bridge.emit('gcal-synced', { ok: true, needsReauth: false, result: { ...result(), failedCalendarIds: ['work'] } });
    expect(titles(store)).toEqual(['T w']);
    ctx.bridge.emit('gcal-synced', { ok: false, needsReauth: true, error: 'expired' });
    expect(titles(store)).toEqual(['T w']);
    stop();
  });

  it('on sign-out clears the Google events and forgets the invites, keeping the feeds', async () => {
    ctx.bridge.reply('gcal_last_result', result(gevent('g', '2025-03-04T09:00:00Z')));
    const stop = start();
    await settle();
    store.getState().replaceEvents({ '2025-03-06': [{ id: 'f', title: 'Feed', start: '2025-03-06T09:00:00', end: '2025-03-06T10:00:00', allDay: false, sourceId: 's' }] });
    ctx.bridge.reply('gcal_status', { signedIn: false });
    ctx.bridge.emit('gcal-changed');
    await settle();
    expect(titles(store)).toEqual(['Feed']);
    expect(localStorage.getItem(INVITES_SEEN_KEY)).toBeNull();
    stop();
  });

  it('asks for fast polls while an event is near or the widget shows, and again after a failure', async () => {
    ctx.bridge.reply('gcal_last_result', null);
    const stop = start();
    await settle();
    expect(ctx.bridge.argsOf('gcal_set_fast_poll')).toEqual([{ fast: false }]);
    const release = registerCalendarWidget();
    release();
    release();
    expect(ctx.bridge.argsOf('gcal_set_fast_poll')).toEqual([{ fast: false }, { fast: true }, { fast: false }]);
    const soon: CalendarEvent = { id: 'g', title: 'Soon', start: '2025-03-03T09:30:00', end: '2025-03-03T10:00:00', allDay: false, sourceId: 'google:p', source: 'google' };
    store.getState().replaceGoogleEvents({ '2025-03-03': [soon] });
    ctx.bridge.fail('gcal_set_fast_poll', 'not signed in');
    await vi.advanceTimersByTimeAsync(60_000);
    ctx.bridge.reply('gcal_set_fast_poll', null);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(ctx.bridge.argsOf('gcal_set_fast_poll').slice(3)).toEqual([{ fast: true }, { fast: true }]);
    stop();
  });
});

describe('GoogleCalendarBridge with the core\'s records', () => {
  const allDay = {
    id: 'g:alice@example.com:e2', title: '(no title)', start: '2026-01-16T00:00:00', end: '2026-01-17T00:00:00',
    allDay: true, sourceId: 'google:alice@example.com', source: 'google',
  };

  it('files the last result, then a synced timed event with every key, and clears them at sign-out', async () => {
    ctx.bridge
      .reply('gcal_status', core['status: loaded from a stored file'])
      .reply('gcal_set_fast_poll', null)
      .reply('gcal_last_result', core['sync result']);
    const stop = startGoogleCalendarBridge({ ...ctx, storage: () => localStorage }, store);
    await settle();
    // The end date of an all-day event is exclusive: one day only.
    expect(store.getState().events).toEqual({ '2026-01-16': [allDay] });

    const events = [core['event: every key'], core['event: no optional key']];
    ctx.bridge.emit('gcal-synced', { ok: true, needsReauth: false, result: { ...core['sync result: every calendar read'], events } });
    expect(store.getState().events).toEqual({
      '2026-01-15': [{
        id: 'g:alice@example.com:e1', title: 'Planning', start: '2026-01-15T08:00:00', end: '2026-01-15T09:00:00',
        allDay: false, sourceId: 'google:alice@example.com', source: 'google', location: 'Room 4', organizer: 'Bob',
        rsvp: 'accepted', attendeeCount: 3, meetUrl: 'https://meet.google.com/abc-defg-hij', calendarColor: '#A1b2C3',
      }],
      '2026-01-16': [allDay],
    });

    ctx.bridge.reply('gcal_status', core['status: after the sign-in expired']);
    ctx.bridge.emit('gcal-changed');
    await settle();
    expect(store.getState().events).toEqual({});
    stop();
  });
});

describe('CalendarStore in two windows', () => {
  const record = () => JSON.parse(localStorage.getItem('tirvane-calendar')!);
  const lintelStore = () => createCalendarStore({ vault, ownedFields: () => ['selectedDate', 'status'] });
  const settingsStore = () => createCalendarStore({ vault, newId: () => 'feed-1', ownedFields: () => ['sources'] });

  it('lets each window write only its own fields, so neither undoes the other', async () => {
    const lintel = lintelStore();
    const settings = settingsStore();
    settings.getState().addSource({ name: 'Work', url: 'https://w.example/w.ics', color: '#00FF00', enabled: true });
    await settle();
    // The lintel has not reread the record yet: its write must not drop the new feed.
    lintel.getState().setStatus('feed-1', { at: 5, ok: true, count: 2 });
    lintel.getState().setSelectedDate('2025-03-09');
    expect(record().state).toEqual({
      selectedDate: '2025-03-09',
      sources: [{ id: 'feed-1', name: 'Work', urlSealed: expect.stringMatching(/^sealed-/), color: '#00FF00', enabled: true }],
      status: { 'feed-1': { at: 5, ok: true, count: 2 } },
    });
    await settings.persist.rehydrate();
    expect(settings.getState().status).toEqual({ 'feed-1': { at: 5, ok: true, count: 2 } });
  });

  it('stores a feed address only sealed, and opens it in the other window', async () => {
    const settings = settingsStore();
    settings.getState().addSource({ name: 'Work', url: 'https://w.example/private/s3cr3t.ics', color: '#00FF00', enabled: true });
    expect(localStorage.getItem('tirvane-calendar')).not.toContain('s3cr3t');
    await settle();
    expect(localStorage.getItem('tirvane-calendar')).not.toContain('s3cr3t');
    const lintel = lintelStore();
    await settle();
    expect(lintel.getState().sources.map((s) => s.url)).toEqual(['https://w.example/private/s3cr3t.ics']);
    expect(settings.getState().sources.map((s) => s.url)).toEqual(['https://w.example/private/s3cr3t.ics']);
  });

  it("seals an older record's clear address in the window that owns the feeds", async () => {
    localStorage.setItem('tirvane-calendar', JSON.stringify({ version: 0, state: {
      sources: [{ id: 'old', name: 'Old', url: 'https://o.example/s3cr3t.ics', color: '#123456', enabled: true }] } }));
    const settings = settingsStore();
    expect(settings.getState().sources[0]!.url).toBe('https://o.example/s3cr3t.ics');
    await settle();
    expect(localStorage.getItem('tirvane-calendar')).not.toContain('s3cr3t');
    expect(record().state.sources[0].urlSealed).toMatch(/^sealed-/);
  });
});

describe('GcalStatusWatcher', () => {
  it('asks at start and after each change, keeping the last status through a failure', async () => {
    ctx.bridge.reply('gcal_status', { signedIn: false });
    const watcher = createGcalStatusWatcher(ctx.call, ctx.listen);
    expect(watcher.store.getState().status).toBeNull();
    await settle();
    expect(watcher.store.getState().status).toEqual({ signedIn: false });
    ctx.bridge.fail('gcal_status', 'busy');
    ctx.bridge.emit('gcal-synced', { ok: true });
    await settle();
    expect(watcher.store.getState().status).toEqual({ signedIn: false });
    ctx.bridge.reply('gcal_status', { signedIn: true });
    ctx.bridge.emit('gcal-changed');
    await settle();
    expect(watcher.store.getState().status).toEqual({ signedIn: true });
    watcher.stop();
  });
});
