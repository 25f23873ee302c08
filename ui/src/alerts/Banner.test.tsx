import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AlertActionRegistry } from './actions';
import { AlertBanner } from './Banner';
import { AlertGate, DedupeMemory } from './gate';
import { createAlertQueue, type AlertQueueStore } from './queue';
import { bannerSize } from './sizes';
import type { AlertItem, AppAlert, MessageItem } from './types';

Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
// The page's own frames are under test, not the motion library's: it animates by script here,
// not through the half-built Web Animations of the test's DOM.
delete (Element.prototype as { animate?: unknown }).animate;

const alert = (id: string, ttl: number, over: Partial<AppAlert> = {}): AppAlert => ({
  type: 'alert', id, kind: 'memory', label: 'Memory', hero: id, heroKind: 'number', accent: '#FF9F0A',
  glyph: { kind: 'chip', level: 0.5 }, ttl, ...over,
});
const message = (body: string): MessageItem => ({
  type: 'message', id: 'm', appId: 'signal', appName: 'Signal', sender: 'Ann', body, ttl: 1000,
});

describe('banner sizes', () => {
  it.each<[string, AlertItem, boolean, [number, number]]>([
    ['an alert with actions', alert('a', 1, { actions: [{ id: 'x', label: 'X' }] }), false, [310, 108]],
    ['an alert without', alert('a', 1, { actions: [] }), false, [300, 82]],
    ['a 44-character message', message('x'.repeat(44)), false, [340, 102]],
    ['a 45-character message', message('x'.repeat(45)), false, [340, 115]],
    ['a 99-character message', message('x'.repeat(99)), false, [340, 115]],
    ['a 100-character message', message('x'.repeat(100)), false, [340, 128]],
    ['44 emoji, 88 UTF-16 units', message('😀'.repeat(44)), false, [340, 102]],
    ['a short message while replying', message('hi'), true, [340, 128]],
    ['a call', { type: 'call', id: 'c', caller: 'Mum', appId: 'a', appName: 'A', ttl: 1 }, false, [330, 88]],
    ['a meeting', { type: 'meeting', id: 'c', title: 'T', appId: 'a', appName: 'A', ttl: 1 }, false, [350, 100]],
    ['a notice', { type: 'system', id: 'c', title: 'T', appId: 'a', appName: 'A', ttl: 1 }, false, [310, 66]],
    ['a calendar notice', { type: 'calendar', id: 'c', title: 'T', ttl: 1 }, false, [340, 82]],
  ])('%s', (_, item, expanded, [w, h]) => {
    expect(bannerSize(item, expanded)).toEqual({ w, h });
  });
});

describe('banner lifetime', () => {
  let queue: AlertQueueStore;
  let actions: AlertActionRegistry;
  let root: Root;
  let host: HTMLDivElement;
  let show: (visible: boolean) => void = () => {};

  function Host() {
    const [visible, setVisible] = useState(true);
    show = setVisible;
    return visible ? <AlertBanner queue={queue} actions={actions} /> : null;
  }

  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance',
      'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
    localStorage.clear();
    queue = createAlertQueue(new AlertGate(new DedupeMemory(), () => ({ alertsEnabled: true, alerts: {} })));
    actions = new AlertActionRegistry();
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    await act(async () => root.render(<Host />));
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
    vi.useRealTimers();
  });

  const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
  const offer = (item: AlertItem) => act(async () => queue.getState().enqueue(item));
  const currentId = () => queue.getState().current?.id ?? null;
  const bar = (id: string) => parseFloat(host.querySelector<HTMLElement>(`[data-item="${id}"] [data-ttl-bar]`)!.style.width);

  it('shows items in turn, each for its own time, with its bar running down', async () => {
    await offer(alert('one', 3000));
    await offer(alert('two', 1000));
    await offer(alert('three', 2000));
    await advance(1500);
    expect(bar('one')).toBeCloseTo(50, 0);
    await advance(1499);
    expect(currentId()).toBe('one');
    await advance(1);
    expect(currentId()).toBe('two');
    await advance(1000);
    expect(currentId()).toBe('three');
    await advance(2000);
    expect(currentId()).toBeNull();
  });

  it('stops while the reply field has the focus, and the timer and the bar end together after it', async () => {
    await offer(alert('one', 5000));
    await advance(2000);
    await act(async () => queue.getState().setBannerExpanded(true));
    await advance(60_000);
    expect(currentId()).toBe('one');
    expect(bar('one')).toBeCloseTo(60, 0);
    await act(async () => queue.getState().setBannerExpanded(false));
    await advance(2999);
    expect(currentId()).toBe('one');
    expect(bar('one')).toBeLessThan(1);
    await advance(1);
    expect(currentId()).toBeNull();
  });

  it('waits without a timer while it cannot be seen, then gets its whole time', async () => {
    await act(async () => show(false));
    await offer(alert('one', 4000));
    await advance(30_000);
    expect(currentId()).toBe('one');
    await act(async () => show(true));
    expect(bar('one')).toBe(100);
    await advance(3999);
    expect(currentId()).toBe('one');
    await advance(1);
    expect(currentId()).toBeNull();
  });

  it('runs a button through the registry and dismisses, even when the callback fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const pressed: string[] = [];
    actions.register('alarm', (action, item) => {
      pressed.push(`${action}:${item.id}`);
      throw new Error('boom');
    });
    const buttons = [{ id: 'stop', label: 'Stop', primary: true }, { id: 'snooze', label: 'Snooze 9m' }];
    await offer(alert('ring', 60_000, { kind: 'alarm', actions: buttons }));
    await offer(alert('next', 60_000));
    const snooze = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Snooze 9m')!;
    await act(async () => snooze.click());
    expect(pressed).toEqual(['snooze:ring']);
    expect(currentId()).toBe('next');
    warn.mockRestore();
  });

  it('closes through the close button with the app id', async () => {
    const markRead = vi.fn(queue.getState().markRead);
    queue.setState({ markRead });
    await offer({ type: 'system', id: 's', appId: 'acme', appName: 'Acme', title: 'Done', ttl: 10_000 });
    await act(async () => host.querySelector<HTMLButtonElement>('[data-item="s"] [data-close]')!.click());
    expect(markRead).toHaveBeenCalledWith('acme');
    expect(currentId()).toBeNull();
  });
});
