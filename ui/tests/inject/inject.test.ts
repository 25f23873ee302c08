import { afterEach, describe, expect, it, vi } from 'vitest';

import { closePages, loadPage } from './harness';

afterEach(closePages);

describe('invoke', () => {
  it('posts the command with its arguments as JSON makes them', async () => {
    const { bridge, posted } = loadPage();
    await bridge.invoke('set_hit_rect', { x: 1, y: 2.5, gone: undefined, when: new Date(0) });
    await bridge.invoke('quit_app');
    await bridge.invoke('set_update_tray', null);
    expect(posted).toEqual([
      { cmd: 'set_hit_rect', args: { x: 1, y: 2.5, when: '1970-01-01T00:00:00.000Z' } },
      { cmd: 'quit_app', args: {} },
      { cmd: 'set_update_tray', args: null },
    ]);
  });

  it('posts a byte body as a list of numbers', async () => {
    const { window, bridge, posted } = loadPage();
    const bytes = new window.Uint8Array([0, 127, 255]);
    await bridge.invoke('upload', bytes);
    expect(posted).toEqual([{ cmd: 'upload', bytes: [0, 127, 255] }]);
  });

  it.each([
    ['a success', { ok: true, value: { level: 40 } }, 'resolves', { level: 40 }],
    ['a success without a result', { ok: true, value: null }, 'resolves', null],
    ['a failure', { ok: false, error: 'no media session' }, 'rejects', 'no media session'],
    ['a reply without ok', { value: 1 }, 'rejects', 'malformed reply to command `cmd_name`'],
    ['no reply', undefined, 'rejects', 'malformed reply to command `cmd_name`'],
  ] as const)('maps %s', async (_, reply, outcome, expected) => {
    const { bridge } = loadPage(() => Promise.resolve(reply));
    const settled = bridge.invoke('cmd_name').then(
      (value) => ({ outcome: 'resolves', value }),
      (value) => ({ outcome: 'rejects', value }),
    );
    await expect(settled).resolves.toEqual({ outcome, value: expected });
  });

  it('turns a failure of the message channel into its text', async () => {
    const { bridge } = loadPage(() => Promise.reject(new Error('the page is going away')));
    await expect(bridge.invoke('quit_app')).rejects.toBe('the page is going away');
    const thrower = loadPage(() => {
      throw new Error('cannot post');
    });
    await expect(thrower.bridge.invoke('quit_app')).rejects.toBe('cannot post');
  });

  it('refuses arguments JSON cannot carry without posting anything', async () => {
    const { window, bridge, posted } = loadPage();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const big = window.eval('({ n: 1n })');
    await expect(bridge.invoke('fetch_ical', cyclic)).rejects.toMatch(
      /^invalid args for command `fetch_ical`: .*circular/i,
    );
    await expect(bridge.invoke('fetch_ical', big)).rejects.toMatch(
      /^invalid args for command `fetch_ical`: /,
    );
    await expect(bridge.invoke('fetch_ical', () => 1)).rejects.toBe(
      'invalid args for command `fetch_ical`: function is not a JSON value',
    );
    await expect(bridge.invoke(42 as never)).rejects.toBe('the command name must be a string');
    expect(posted).toEqual([]);
  });

  it('rejects when the page has no message handler', async () => {
    const { bridge } = loadPage(null);
    await expect(bridge.invoke('quit_app')).rejects.toBe('the command channel is not available');
  });

  it('keeps the bridge fixed once all scripts ran', () => {
    const { window, bridge } = loadPage();
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Reflect.set(window, '__TIRVANE__', {})).toBe(false);
    expect(Reflect.set(bridge, 'invoke', () => {})).toBe(false);
    expect(window.__TIRVANE__).toBe(bridge);
  });
});

describe('channels', () => {
  it('go out as their id and hear each message the core sends', async () => {
    const { bridge, posted, reportError } = loadPage();
    const messages: unknown[] = [];
    const id = bridge.channel((message) => messages.push(message));
    const other = bridge.channel(() => {
      throw new Error('broken handler');
    });
    expect(other).not.toBe(id);
    const onEvent = { toJSON: () => ({ __channel: id }) };
    await bridge.invoke('plugin:updater|download', { onEvent });
    expect(posted[0].args).toEqual({ onEvent: { __channel: id } });

    bridge.__channel(id, '{"event":"Progress","data":{"chunkLength":10}}');
    bridge.__channel(id, '"Finished"');
    bridge.__channel(9999, '1');
    bridge.__channel(other, 'null');
    expect(messages).toEqual([{ event: 'Progress', data: { chunkLength: 10 } }, 'Finished']);
    expect(reportError).toHaveBeenCalledWith(
      expect.objectContaining({ message: 'broken handler' }),
    );
  });
});

describe('events', () => {
  it('serve every handler of the name, even after one throws', () => {
    const { bridge, reportError } = loadPage();
    const first = vi.fn(() => {
      throw new Error('handler failed');
    });
    const second = vi.fn();
    const elsewhere = vi.fn();
    bridge.listen('log://log', first);
    bridge.listen('log://log', second);
    bridge.listen('log', elsewhere);

    bridge.__event('log://log', '{"message":"started","level":3}');

    const event = { event: 'log://log', payload: { message: 'started', level: 3 } };
    expect(first).toHaveBeenCalledWith(event);
    expect(second).toHaveBeenCalledWith(event);
    expect(elsewhere).not.toHaveBeenCalled();
    expect(reportError).toHaveBeenCalledWith(
      expect.objectContaining({ message: 'handler failed' }),
    );
  });

  it('stop serving a handler once it is unlistened, also during the same event', () => {
    const { bridge } = loadPage();
    const late = vi.fn();
    let lateId = 0;
    bridge.listen('filedrop://dropped', () => bridge.unlisten('filedrop://dropped', lateId));
    lateId = bridge.listen('filedrop://dropped', late);
    bridge.__event('filedrop://dropped', '["/tmp/a.txt"]');
    bridge.__event('filedrop://dropped', '["/tmp/b.txt"]');
    bridge.unlisten('filedrop://dropped', 12345);
    bridge.unlisten('never-listened', 1);
    expect(late).not.toHaveBeenCalled();
  });

  it('emit through the core', async () => {
    const { bridge, posted } = loadPage();
    await bridge.emit('settings-changed', { slim: true });
    await bridge.emitTo('control-center', 'settings-changed', { slim: false });
    expect(posted).toEqual([
      { cmd: 'plugin:event|emit', args: { event: 'settings-changed', payload: { slim: true } } },
      {
        cmd: 'plugin:event|emit_to',
        args: { target: 'control-center', event: 'settings-changed', payload: { slim: false } },
      },
    ]);
  });

  it('refuse a bad name or handler', async () => {
    const { bridge, posted } = loadPage();
    expect(() => bridge.listen('', () => {})).toThrow('the event name must be a non-empty string');
    expect(() => bridge.listen('x', 'not a function' as never)).toThrow(
      'the handler must be a function',
    );
    await expect(bridge.emit(7 as never)).rejects.toBe('the event name must be a non-empty string');
    expect(posted).toEqual([]);
  });
});

type Modifiers = Partial<Record<'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey', boolean>>;
type ClickCase = [string, string, Modifiers & { button?: number }, string | null];

describe('links', () => {
  const cases: ClickCase[] = [
    ['a link for a new window', '<a href="https://example.org/x" target="_blank">', {}, 'https://example.org/x'],
    ['the target in capitals', '<a href="https://example.org/" target="_BLANK">', {}, 'https://example.org/'],
    ['ctrl on a plain link', '<a href="http://example.org/">', { ctrlKey: true }, 'http://example.org/'],
    ['shift on a plain link', '<a href="mailto:me@example.org">', { shiftKey: true }, 'mailto:me@example.org'],
    ['a phone number', '<a href="tel:+123" target="_blank">', {}, 'tel:+123'],
    ['a plain click', '<a href="https://example.org/">', {}, null],
    ['alt held', '<a href="https://example.org/" target="_blank">', { altKey: true }, null],
    ['meta held', '<a href="https://example.org/" target="_blank">', { metaKey: true }, null],
    ['another button', '<a href="https://example.org/" target="_blank">', { button: 1 }, null],
    ['another scheme', '<a href="ftp://example.org/" target="_blank">', {}, null],
    ['script in a link', '<a href="javascript:alert(1)" target="_blank">', {}, null],
    ['a page of our own', '<a href="/control-center.html" target="_blank">', {}, null],
    ['an anchor without address', '<a target="_blank">', {}, null],
  ];

  it.each(cases)('%s', (_, link, init, opened) => {
    const { window, posted } = loadPage();
    window.document.body.innerHTML = `${link}<span>text</span></a>`;
    const span = window.document.querySelector('span')!;
    let prevented: boolean | undefined;
    window.addEventListener('click', (event) => {
      prevented = event.defaultPrevented;
      event.preventDefault();
    });
    const click = { bubbles: true, cancelable: true, button: 0, ...init };
    span.dispatchEvent(new window.MouseEvent('click', click));
    const open = { cmd: 'plugin:opener|open_url', args: { url: opened } };
    expect(posted).toEqual(opened ? [open] : []);
    expect(prevented).toBe(opened !== null);
  });
});

describe('drag regions', () => {
  const cases: [string, string, number, boolean][] = [
    ['plain content', '<div data-tirvane-drag-region><p id="t">title</p></div>', 0, true],
    ['the region itself', '<div id="t" data-tirvane-drag-region="">x</div>', 0, true],
    ['the secondary button', '<div data-tirvane-drag-region><p id="t">x</p></div>', 2, false],
    ['a button', '<div data-tirvane-drag-region><button><i id="t">x</i></button></div>', 0, false],
    ['a link', '<div data-tirvane-drag-region><a href="#"><i id="t">x</i></a></div>', 0, false],
    ['an anchor without address', '<div data-tirvane-drag-region><a id="t">x</a></div>', 0, true],
    ['an input', '<div data-tirvane-drag-region><input id="t"></div>', 0, false],
    ['a select', '<div data-tirvane-drag-region><select id="t"></select></div>', 0, false],
    ['a text area', '<div data-tirvane-drag-region><textarea id="t"></textarea></div>', 0, false],
    ['a hole', '<div data-tirvane-drag-region><div data-tirvane-drag-region="false"><b id="t">x</b></div></div>', 0, false],
    ['a region in a hole', '<div data-tirvane-drag-region="false"><div data-tirvane-drag-region><b id="t">x</b></div></div>', 0, true],
    ['outside any region', '<div><p id="t">x</p></div>', 0, false],
  ];

  it.each(cases)('%s', (_, html, button, drags) => {
    const { window, posted } = loadPage();
    window.document.body.innerHTML = html;
    const target = window.document.getElementById('t')!;
    const press = { bubbles: true, cancelable: true, button };
    target.dispatchEvent(new window.MouseEvent('mousedown', press));
    expect(posted).toEqual(drags ? [{ cmd: 'plugin:window|start_dragging', args: {} }] : []);
  });
});

describe('setImmediate', () => {
  it('runs each callback in a task of its own, in order, unless cleared, unseen by the page', async () => {
    const { window } = loadPage();
    const page = window as unknown as Window & {
      setImmediate(fn: (...args: unknown[]) => void, ...args: unknown[]): number;
      clearImmediate(id: number): void;
    };
    const seen: unknown[] = [];
    page.addEventListener('message', (event) => seen.push(event.data));
    const ran: unknown[] = [];
    const push = (...args: unknown[]) => ran.push(args);
    page.setImmediate(push, 'a', 1);
    const cleared = page.setImmediate(push, 'b');
    page.setImmediate(push, 'c');
    page.clearImmediate(cleared);
    await Promise.resolve();
    expect(ran).toEqual([]);
    page.postMessage('from the page', '*');
    await new Promise((done) => page.setTimeout(done, 20));
    expect(ran).toEqual([['a', 1], ['c']]);
    expect(seen).toEqual(['from the page']);
  });
});
