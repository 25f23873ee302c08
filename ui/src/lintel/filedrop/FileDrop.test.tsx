import { MotionGlobalConfig } from 'motion/react';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { useFileDropStore } from '../../stores/lintel';
import { FileDropEvents } from '.';
import { FileDrop, resetSendError } from './FileDrop';

Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
// Animations end at once: what is left on screen is what the view shows.
MotionGlobalConfig.skipAnimations = true;
// The test document's web animations reject when cancelled; motion's own loop stands in.
delete (Element.prototype as { animate?: unknown }).animate;

let host: HTMLDivElement;
let root: Root;
let fake: FakeBridge;
let opened = 0;
const INFO = { url: 'http://192.0.2.4:5000/?t=00112233445566778899aabbccddeeff', qr_base64: 'PHN2Zz4=', port: 5000 };

async function show() {
  await act(async () =>
    root.render(
      <>
        <FileDropEvents open={() => opened++} />
        <FileDrop />
      </>,
    ),
  );
}
const view = () => host.querySelector('[data-view]')?.getAttribute('data-view');
const text = () => host.textContent ?? '';
const button = (label: string) =>
  [...host.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === label || b.textContent === label)!;
const emit = (event: string, payload?: unknown) => act(async () => fake.emit(event, payload));

beforeEach(() => {
  useFileDropStore.getState().reset();
  resetSendError();
  opened = 0;
  fake = installFakeBridge(window, 'main');
  fake.reply('stop_file_server', null);
  host = document.createElement('div');
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  removeFakeBridge(window);
});

async function send() {
  await act(async () => button('Send via QR').click());
  // The press animation runs before the send.
  await act(() => new Promise((r) => setTimeout(r, 300)));
}

describe('the file drop module', () => {
  it('stages dropped files once each, and opens for a file drag', async () => {
    await show();
    expect(view()).toBe('dropzone');
    expect(text()).toContain('Drop files to share');
    await emit('window://file-drag-enter');
    expect(opened).toBe(1);
    await emit('filedrop://dropped', ['/home/u/a.png', '/home/u/b.zip', '/home/u/a.png']);
    await emit('filedrop://dropped', ['/home/u/a.png']);
    expect(view()).toBe('tray');
    expect(text()).toContain('2 files staged');
    expect([...host.querySelectorAll('[data-file]')].map((f) => f.getAttribute('data-file'))).toEqual(['a.png', 'b.zip']);
    // A picture shows itself, through the shell's asset scheme, and its icon when it can't.
    const thumbnail = host.querySelector<HTMLImageElement>('[data-file="a.png"] img[data-thumbnail]')!;
    expect(thumbnail.getAttribute('src')).toBe('asset://localhost/%2Fhome%2Fu%2Fa.png');
    await act(async () => thumbnail.dispatchEvent(new Event('error')));
    expect(host.querySelector('[data-file="a.png"] [data-icon]')?.getAttribute('data-icon')).toBe('PNG');
    expect(host.querySelector('[data-file="b.zip"] [data-icon]')?.getAttribute('data-icon')).toBe('archive');
    await act(async () => button('Remove a.png').click());
    expect(text()).toContain('1 file staged');
  });

  it('sends the staged paths and shows the QR code as an image, then the device', async () => {
    fake.reply('start_file_server', INFO);
    await show();
    await emit('filedrop://dropped', ['/home/u/a.png', '/home/u/b.txt']);
    await send();
    expect(fake.argsOf('start_file_server')).toEqual([{ paths: ['/home/u/a.png', '/home/u/b.txt'] }]);
    expect(view()).toBe('qr');
    const qr = host.querySelector<HTMLImageElement>('img[data-qr]')!;
    expect(qr.getAttribute('src')).toBe('data:image/svg+xml;base64,PHN2Zz4=');
    expect(text()).toContain('Scan to receive');
    expect(text()).toContain(INFO.url);
    expect(text()).toContain('2 files ready');
    // A file dropped now is listed, but the share keeps its paths until the next send.
    await emit('filedrop://dropped', ['/home/u/c.pdf']);
    expect(text()).toContain('3 files ready');
    expect(fake.argsOf('start_file_server')).toHaveLength(1);

    await emit('file-server-connection', 'Mozilla/5.0 (Linux; Android 14) Chrome/120 Mobile');
    expect(view()).toBe('connected');
    expect(text()).toContain('Chrome on Android');
    expect(text()).toContain('Connected · tap a file on your phone to download');
    await emit('file-server-connection', 'Mozilla/5.0 (iPhone)');
    expect(text()).toContain('Chrome on Android');  // only the first visit counts
    await act(async () => button('Clear tray').click());
    expect(text()).toContain('Remove 3 files from tray?');
    await act(async () => button('Clear').click());
    expect(fake.argsOf('stop_file_server')).toHaveLength(1);
    expect(view()).toBe('dropzone');
  });

  it('keeps the tray and shows the core\'s text when a send fails, until the next send', async () => {
    fake.fail('start_file_server', 'No valid files to serve');
    await show();
    await emit('filedrop://dropped', ['/home/u/gone.txt']);
    await send();
    expect(view()).toBe('tray');
    expect(host.querySelector('[role="alert"]')?.textContent).toBe('No valid files to serve');
    fake.reply('start_file_server', INFO);
    await send();
    expect(host.querySelector('[role="alert"]')).toBeNull();
    expect(view()).toBe('qr');
  });

  it('returns to the tray on Cancel with the files kept, and ignores a failed stop', async () => {
    fake.reply('start_file_server', INFO);
    fake.fail('stop_file_server', 'nope');
    await show();
    await emit('filedrop://dropped', ['/home/u/a.txt']);
    await send();
    await act(async () => button('Cancel').click());
    expect(view()).toBe('tray');
    expect(useFileDropStore.getState().status).toBe('idle');
    await emit('file-server-connection', 'Mozilla/5.0 (iPhone)');
    expect(view()).toBe('tray');  // no share, no visitor
    await act(async () => button('Clear all').click());
    await act(async () => button('Clear').click());
    expect(view()).toBe('dropzone');
  });

  it('shows a device name from the network as text', async () => {
    fake.reply('start_file_server', INFO);
    await show();
    await emit('filedrop://dropped', ['/home/u/a.txt']);
    await send();
    await act(async () => {
      useFileDropStore.getState().setConnectedDevice('<b>x</b>');
      useFileDropStore.getState().setStatus('connected');
    });
    expect(host.querySelector('b')).toBeNull();
    expect(text()).toContain('<b>x</b>');
  });
});
