import { afterEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge } from '../bridge/fake';
import { installErrorForwarding, PageLogger } from './logger';
import { isReloadKey } from './reloadKey';
import { callerLocation, parseFrame } from './stack';

describe('reload key', () => {
  const none = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
  it.each([
    ['Ctrl+r', { ...none, ctrlKey: true, key: 'r' }, true],
    ['Ctrl+R (Caps Lock)', { ...none, ctrlKey: true, key: 'R' }, true],
    ['Ctrl+Shift+R', { ...none, ctrlKey: true, shiftKey: true, key: 'R' }, false],
    ['Ctrl+Alt+r', { ...none, ctrlKey: true, altKey: true, key: 'r' }, false],
    ['Super+Ctrl+r', { ...none, ctrlKey: true, metaKey: true, key: 'r' }, false],
    ['r alone', { ...none, key: 'r' }, false],
    ['Ctrl+t', { ...none, ctrlKey: true, key: 't' }, false],
  ])('%s', (_, event, reloads) => expect(isReloadKey(event)).toBe(reloads));
});

describe('stack frames', () => {
  it.each([
    ['render@tirvane://localhost/assets/index.js:12:34', 'render@tirvane://localhost/assets/index.js:12:34'],
    ['@tirvane://localhost/assets/index.js:1:2', '<anonymous>@tirvane://localhost/assets/index.js:1:2'],
    ['tirvane://localhost/assets/index.js:1:2', '<anonymous>@tirvane://localhost/assets/index.js:1:2'],
    ['    at render (http://127.0.0.1:4000/assets/index.js:12:34)', 'render@http://127.0.0.1:4000/assets/index.js:12:34'],
    ['    at Object.run (file:///a/b.js:5:6)', 'Object.run@file:///a/b.js:5:6'],
    ['    at http://127.0.0.1:4000/assets/index.js:7:8', '<anonymous>@http://127.0.0.1:4000/assets/index.js:7:8'],
  ])('%s', (line, expected) => {
    const frame = parseFrame(line)!;
    expect(`${frame.fn}@${frame.file}:${frame.line}:${frame.col}`).toBe(expected);
  });

  it('skips lines that are not frames and the frames asked to', () => {
    const v8 = 'Error: x\n    at record (a.js:1:1)\n    at info (a.js:2:2)\n    at caller (b.js:3:4)';
    expect(callerLocation(v8, 2)).toBe('caller@b.js:3:4');
    const jsc = 'record@a.js:1:1\ninfo@a.js:2:2\ncaller@b.js:3:4\nglobal code';
    expect(callerLocation(jsc, 2)).toBe('caller@b.js:3:4');
    expect(callerLocation(undefined, 0)).toBeUndefined();
  });
});

describe('forwarding', () => {
  afterEach(() => removeFakeBridge());

  it('sends page errors, rejections and logger records at their levels', async () => {
    const fake = installFakeBridge().reply('plugin:log|log', null);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const consoleWarn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const uninstall = installErrorForwarding();
    window.dispatchEvent(new ErrorEvent('error', { message: 'boom', filename: 'app.js', lineno: 7 }));
    const reason = new Error('nope');
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.assign(rejection, { reason });
    window.dispatchEvent(rejection);
    PageLogger.warn('careful');
    uninstall();
    await Promise.resolve();
    expect(fake.argsOf('plugin:log|log')).toEqual([
      { level: 5, message: '[JS Error] boom @ app.js:7' },
      { level: 5, message: '[Unhandled Promise] nope', location: expect.stringMatching(/^.+@.+:\d+:\d+$/) },
      { level: 4, message: 'careful', location: expect.stringContaining('shared.test.ts') },
    ]);
    expect(consoleError).toHaveBeenCalledWith('[JS Error] boom @ app.js:7');
    consoleError.mockRestore();
    consoleWarn.mockRestore();
  });

  it('keeps working without a bridge', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => PageLogger.warn('alone')).not.toThrow();
    warn.mockRestore();
  });
});
