import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import { settle, testContext, type TestContext } from '../testContext';
import {
  isMuted, itemFromNotification, meetingTimeLabel, readNotification, startNotificationMirror,
  type NotificationPayload,
} from './notifications';

let n = 0;
const toast = (over: Partial<NotificationPayload> = {}): NotificationPayload => ({
  id: String(++n), app_id: 'acme.tool', app_name: 'Acme Tool', aumid: 'Acme.Tool', title: 'Build done',
  body: 'All green', subtitle: '', notif_kind: 'system', avatar_base64: null, web_site: null, ...over,
});

let ctx: TestContext;
beforeEach(() => {
  localStorage.clear();
  ctx = testContext();
  ctx.bridge.reply('request_notification_access', false).reply('start_notification_listener', null);
});
afterEach(() => removeFakeBridge());

describe('meeting time label', () => {
  it.each([
    ['Starts at 3:30 PM', '', '3:30 pm'],
    ['at 9:05am', '', '9:05am'],
    ['chat 10:00', '', '10:00'],
    ['Begins in 10 min', '', 'In 10 min'],
    ['', 'in 5 minutes', 'In 5 min'],
    ['starting soon', '', 'Starting now'],
    ['at 3:30 and in 5 min', '', '3:30'],
    ['Weekly sync', 'Room 4', undefined],
  ])('%j / %j → %j', (body, subtitle, label) => {
    expect(meetingTimeLabel(body, subtitle)).toBe(label);
  });
});

describe('item type', () => {
  it.each<[string, Partial<NotificationPayload>, Record<string, unknown>]>([
    ['an app key with "chat" is a message whatever its kind', { app_id: 'superchat', title: 'Ann', body: 'hi', notif_kind: 'system' },
      { type: 'message', appId: 'superchat', sender: 'Ann', body: 'hi', ttl: 30_000 }],
    ['a known messenger', { app_id: 'signal', notif_kind: 'other', avatar_base64: 'AAA', web_site: 'x.com' },
      { type: 'message', avatarBase64: 'AAA', webSite: 'x.com' }],
    ['the calendar app', { app_id: 'calendar', title: 'Standup', body: '10:00', notif_kind: 'system' },
      { type: 'calendar', title: 'Standup', startTime: '10:00', ttl: 20_000 }],
    ['a call without texts', { notif_kind: 'call', title: '', body: '' }, { type: 'call', caller: 'Unknown', ttl: 30_000 }],
    ['a call named in the body', { notif_kind: 'call', title: '', body: 'Mum' }, { type: 'call', caller: 'Mum' }],
    ['a meeting', { notif_kind: 'meeting', title: 'Review', body: 'Starts at 3:30 PM' },
      { type: 'meeting', title: 'Review', timeLabel: '3:30 pm', ttl: 30_000 }],
    ['a system notice of an app without a key', { app_id: '', app_name: 'Disk  Usage\tTool', aumid: '' },
      { type: 'system', appId: 'disk_usage_tool', title: 'Build done', body: 'All green', ttl: 10_000 }],
  ])('%s', (_, over, expected) => {
    expect(itemFromNotification(toast(over))).toMatchObject(expected);
  });

  it('leaves out an empty aumid and body', () => {
    const item = itemFromNotification(toast({ aumid: '', body: '' }));
    expect(item).not.toHaveProperty('aumid');
    expect(item).not.toHaveProperty('body');
  });
});

describe('muting', () => {
  it.each([
    [['line'], 'line', true],
    [['line'], 'lineage', false],
    [['LINE'], 'line', true],
    [[''], 'acme.tool', false],
    [['  '], 'acme.tool', false],
    [['acme.tool'], '', false],
  ])('%j mutes %j: %s', (muted, appKey, expected) => {
    expect(isMuted(appKey, muted)).toBe(expected);
  });
});

describe('the mirror', () => {
  const start = async () => {
    const stop = startNotificationMirror(ctx);
    await settle();
    return stop;
  };

  it('asks for access, starts the listener, then shows what arrives', async () => {
    const stop = await start();
    expect(ctx.bridge.calls.map((c) => c.cmd)).toEqual(['request_notification_access', 'start_notification_listener']);
    ctx.bridge.emit('notification-incoming', toast());
    ctx.bridge.emit('notification-incoming', { junk: true });
    expect(ctx.shown().map((i) => i.type)).toEqual(['system']);
    stop();
    expect(ctx.bridge.listenerCount('notification-incoming')).toBe(0);
  });

  it('still listens when both calls fail', async () => {
    ctx.bridge.fail('request_notification_access', 'no').fail('start_notification_listener', 'no');
    await start();
    ctx.bridge.emit('notification-incoming', toast());
    expect(ctx.shown()).toHaveLength(1);
  });

  it('notes the app as known even when it is muted or mirroring is off, and shows neither', async () => {
    await start();
    ctx.settingsStore.getState().setAppMuted('acme.tool', true);
    ctx.bridge.emit('notification-incoming', toast());
    ctx.settingsStore.getState().setAppMuted('acme.tool', false);
    ctx.settingsStore.getState().setAlertEnabled('appNotifications', false);
    ctx.bridge.emit('notification-incoming', toast({ app_id: 'other', app_name: '', aumid: '' }));
    ctx.bridge.emit('notification-incoming', toast({ app_id: 'calendar', app_name: 'Calendar' }));
    expect(ctx.shown()).toEqual([]);
    expect(ctx.settingsStore.getState().knownApps.map(({ lastSeen: _, ...app }) => app)).toEqual([
      { appId: 'other', name: 'other' },
      { appId: 'acme.tool', aumid: 'Acme.Tool', name: 'Acme Tool' },
    ]);
  });

  it('reads a payload with missing texts as empty and refuses one without an id', () => {
    expect(readNotification({ id: '1', title: 'T' })).toMatchObject({ app_id: '', body: '', avatar_base64: null });
    expect(readNotification({ title: 'T' })).toBeNull();
  });
});
