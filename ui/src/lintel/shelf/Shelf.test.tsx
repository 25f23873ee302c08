import { MotionGlobalConfig } from 'motion/react';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { useClipboardStore } from '../../stores/clipboard';
import { Shelf } from './Shelf';

Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
// Animations end at once: what is left on screen is what the view shows.
MotionGlobalConfig.skipAnimations = true;

let host: HTMLDivElement;
let root: Root;
let fake: FakeBridge;
const s = () => useClipboardStore.getState();

async function show() {
  await act(async () => root.render(<Shelf />));
}
const text = () => host.textContent ?? '';
const items = () => [...host.querySelectorAll<HTMLElement>('[data-item]')];
const button = (label: string, within: ParentNode = host) =>
  [...within.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === label || b.textContent === label)!;
async function type(value: string) {
  const input = host.querySelector('input')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

beforeEach(() => {
  localStorage.clear();
  useClipboardStore.setState({ history: [] });
  fake = installFakeBridge(window, 'main');
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  removeFakeBridge(window);
  vi.useRealTimers();
});

describe('the clipboard shelf', () => {
  it('says so when nothing was copied', async () => {
    await show();
    expect(text()).toContain('Nothing copied yet');
    expect(text()).toContain('Items appear here as you copy');
  });

  it('copies a text back, promotes it and glows for a moment', async () => {
    vi.useFakeTimers({ now: 10_000 });
    fake.reply('set_clipboard_text', null);
    s().addItem('first');
    vi.setSystemTime(20_000);
    s().addItem('https://example.com');
    await show();
    expect(items().map((i) => i.textContent)).toEqual([
      expect.stringContaining('https://example.com'), expect.stringContaining('first')]);
    expect(items()[0]!.querySelector('[data-badge]')?.textContent).toBe('URL');
    vi.setSystemTime(50_000);
    await act(async () => items()[1]!.click());
    expect(fake.argsOf('set_clipboard_text')).toEqual([{ text: 'first' }]);
    expect(s().history[0]).toMatchObject({ text: 'first', timestamp: 50_000 });
    expect(items()[0]!.style.boxShadow).toContain('#30D158');
    await act(async () => vi.advanceTimersByTime(700));
    expect(items()[0]!.style.boxShadow).toBe('');
  });

  it('promotes even when the clipboard refuses, and a picture only promotes', async () => {
    fake.fail('set_clipboard_text', 'the clipboard did not answer in time');
    s().addImageItem('data:image/png;base64,AA');
    s().addItem('words');
    await show();
    const picture = host.querySelector('img')!;
    await act(async () => picture.click());
    expect(fake.argsOf('set_clipboard_text')).toEqual([]);
    expect(s().history[0]!.type).toBe('image');
    await act(async () => items().find((i) => i.textContent?.includes('words'))!.click());
    expect(s().history[0]!.text).toBe('words');
  });

  it('searches texts only, hiding pictures until the search is cleared', async () => {
    s().addImageItem('data:image/png;base64,AA');
    for (const t of ['alpha', 'beta', 'gamma']) s().addItem(t);
    await show();
    expect(host.querySelector('input')?.placeholder).toBe('Search clips...');
    await type('ALP');
    expect(items().map((i) => i.textContent)).toEqual([expect.stringContaining('alpha')]);
    await type('zzz');
    expect(text()).toContain('No matches');
    await act(async () => button('Clear search').click());
    expect(items()).toHaveLength(4);
  });

  it('shows pictures lost in a restart as expired, still deletable', async () => {
    useClipboardStore.setState({ history: [{ id: 'x', type: 'image', timestamp: Date.now(), pinned: false }] });
    await show();
    expect(text()).toContain('Image (expired)');
    await act(async () => button('Delete').click());
    expect(s().history).toEqual([]);
  });

  it('turns the count red when full and clears the unpinned after asking', async () => {
    for (let i = 0; i < 20; i++) s().addItem(`copy ${i}`);
    s().togglePin(s().history[5]!.id);
    await show();
    const count = () => host.querySelector<HTMLElement>('[data-count]')!;
    expect(count().textContent).toBe('20');
    expect(count().style.background).not.toContain('255, 59, 48');  // 19 unpinned: not full
    await act(async () => s().addItem('one more'));
    expect(count().style.background).toMatch(/#FF3B30|255, 59, 48/i);
    await act(async () => button('Clear').click());
    expect(text()).toContain('Clear all?');
    await act(async () => button('No').click());
    expect(s().history).toHaveLength(21);
    await act(async () => button('Clear').click());
    await act(async () => button('Yes').click());
    expect(s().history.map((i) => i.text)).toEqual(['copy 14']);
    expect(button('Clear')).toBeUndefined();
  });

  it('shows copied markup as text', async () => {
    s().addItem('<img src=x onerror=alert(1)>');
    await show();
    expect(host.querySelectorAll('img')).toHaveLength(0);
    expect(text()).toContain('<img src=x onerror=alert(1)>');
  });
});
