import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  appVersion,
  Channel,
  emit,
  emitTo,
  invoke,
  listen,
  log,
  once,
  openUrl,
  type BridgeEvent,
} from '.';
import { NO_BRIDGE } from './core';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './fake';

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge(window, 'main');
});

afterEach(() => {
  removeFakeBridge(window);
});

describe('invoke', () => {
  it('resolves with the answer and passes the arguments as JSON', async () => {
    fake.answer('set_volume', ({ level }) => ({ level }));
    await expect(invoke('set_volume', { level: 0.5, unused: undefined })).resolves.toEqual({
      level: 0.5,
    });
    expect(fake.calls).toEqual([{ cmd: 'set_volume', args: { level: 0.5 } }]);
  });

  it('sends an empty object when there are no arguments', async () => {
    fake.reply('quit_app', null);
    await expect(invoke('quit_app')).resolves.toBeNull();
    expect(fake.argsOf('quit_app')).toEqual([{}]);
  });

  it('rejects with the plain text of the failure', async () => {
    fake.fail('get_media_info', 'no media session');
    const error = await invoke('get_media_info').catch((e: unknown) => e);
    expect(error).toBe('no media session');
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
  });

  it('rejects at once when the bridge is missing', async () => {
    removeFakeBridge(window);
    await expect(invoke('quit_app')).rejects.toBe(NO_BRIDGE);
    await expect(listen('x', () => {})).rejects.toBe(NO_BRIDGE);
  });
});

describe('Channel', () => {
  it('goes to the core as its id and hears the messages sent to it', async () => {
    const messages: unknown[] = [];
    const channel = new Channel<{ progress: number }>((m) => messages.push(m));
    fake.answer('plugin:updater|download_and_install', ({ onEvent }) => {
      fake.send(onEvent.__channel, { progress: 1 });
      fake.send(onEvent.__channel, { progress: 2 });
    });
    await invoke('plugin:updater|download_and_install', { onEvent: channel });
    expect(fake.argsOf('plugin:updater|download_and_install')).toEqual([
      { onEvent: { __channel: channel.id } },
    ]);
    expect(messages).toEqual([{ progress: 1 }, { progress: 2 }]);
  });
});

describe('events', () => {
  it('hands each event of a name to its listeners until they unlisten', async () => {
    const seen: BridgeEvent<unknown>[] = [];
    const unlisten = await listen('log://log', (e) => seen.push(e));
    fake.emit('log://log', { message: 'hello', level: 3 });
    fake.emit('filedrop://dropped', ['/tmp/a']);
    unlisten();
    unlisten();
    fake.emit('log://log', { message: 'later', level: 3 });
    expect(seen).toEqual([{ event: 'log://log', payload: { message: 'hello', level: 3 } }]);
    expect(fake.listenerCount('log://log')).toBe(0);
  });

  it('once hears only the next event', async () => {
    const handler = vi.fn();
    await once('lintel-moved', handler);
    fake.emit('lintel-moved', 1);
    fake.emit('lintel-moved', 2);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith({ event: 'lintel-moved', payload: 1 });
  });

  it('emits to every window, and to one window by label', async () => {
    const handler = vi.fn();
    await listen('settings-changed', handler);
    await emit('settings-changed', { theme: 'dark' });
    await emitTo('control-center', 'settings-changed', { theme: 'light' });
    await emitTo('main', 'settings-changed', { theme: 'blue' });
    expect(fake.calls).toEqual([
      {
        cmd: 'plugin:event|emit',
        args: { event: 'settings-changed', payload: { theme: 'dark' } },
      },
      {
        cmd: 'plugin:event|emit_to',
        args: { target: 'control-center', event: 'settings-changed', payload: { theme: 'light' } },
      },
      {
        cmd: 'plugin:event|emit_to',
        args: { target: 'main', event: 'settings-changed', payload: { theme: 'blue' } },
      },
    ]);
    // The page's own window hears what was sent to all and to itself.
    const heard = handler.mock.calls.map(([e]) => e.payload);
    expect(heard).toEqual([{ theme: 'dark' }, { theme: 'blue' }]);
  });
});

describe('shell commands', () => {
  const url = 'https://example.org/';
  const at = 'f@a.ts:1:2';
  it.each([
    ['appVersion', () => appVersion(), 'plugin:app|version', {}],
    ['openUrl', () => openUrl(url), 'plugin:opener|open_url', { url }],
    ['log.error', () => log.error('boom', at), 'plugin:log|log', { level: 5, message: 'boom', location: at }],
    ['log.warn', () => log.warn('careful'), 'plugin:log|log', { level: 4, message: 'careful' }],
    ['log.info', () => log.info('hello'), 'plugin:log|log', { level: 3, message: 'hello' }],
  ] as const)('%s', async (_, call, cmd, args) => {
    fake.reply(cmd, null);
    await call();
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it('appVersion resolves with the version text', async () => {
    fake.reply('plugin:app|version', '1.1.1');
    await expect(appVersion()).resolves.toBe('1.1.1');
  });
});
