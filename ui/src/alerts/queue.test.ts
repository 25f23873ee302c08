import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AlertActionRegistry } from './actions';
import { AlertGate, DAY_MS, DEDUPE_KEY, DedupeMemory, hashKey, type GateSettings } from './gate';
import { createAlertQueue } from './queue';
import type { AlertItem, AppAlert, MessageItem } from './types';

let now = 1_700_000_000_000;
const clock = () => now;
let ids = 0;

const alert = (kind: AppAlert['kind'], over: Partial<AppAlert> = {}): AppAlert => ({
  type: 'alert', id: `a${++ids}`, kind, label: 'L', hero: '1', heroKind: 'number', accent: '#FFFFFF',
  glyph: { kind: 'timer' }, ttl: 1000, ...over,
});
const message = (sender: string, body: string): MessageItem => ({
  type: 'message', id: `m${++ids}`, appId: 'signal', appName: 'Signal', sender, body, ttl: 1000,
});

const memory = () => new DedupeMemory(() => localStorage, clock);

beforeEach(() => {
  localStorage.clear();
  now = 1_700_000_000_000;
});

describe('dedupe memory', () => {
  const BODY = 'x'.repeat(80);
  it.each<[string, AlertItem, AlertItem, number, boolean]>([
    ['a message a millisecond before a day', message('Ann', 'hi'), message('Ann', 'hi'), DAY_MS - 1, true],
    ['a message a day later', message('Ann', 'hi'), message('Ann', 'hi'), DAY_MS, false],
    ['the same text from another sender', message('Ann', 'hi'), message('Bob', 'hi'), 1, false],
    ['messages alike in their first 80 characters', message('Ann', `${BODY}a`), message('Ann', `${BODY}b`), 1, true],
    // Code points, not UTF-16 halves: the 80th character is an emoji in both, a different one.
    ['the 80th character an emoji', message('Ann', `${'x'.repeat(79)}😀`), message('Ann', `${'x'.repeat(79)}😃`), 1, false],
    ['network after 10 s', alert('network'), alert('network'), 10_000, true],
    ['network after 15 s', alert('network'), alert('network'), 15_000, false],
    ['network after 16 s', alert('network'), alert('network'), 16_000, false],
    ['memory after 4:59', alert('memory'), alert('memory'), 299_000, true],
    ['memory after 5:00', alert('memory'), alert('memory'), 300_000, false],
    ['another hero', alert('memory', { hero: '90' }), alert('memory', { hero: '91' }), 1, false],
    ['two alarms in one minute', alert('alarm', { source: 'x' }), alert('alarm', { source: 'y' }), 0, false],
    ['one alarm twice', alert('alarm', { source: 'x' }), alert('alarm', { source: 'x' }), 0, true],
  ])('%s: duplicate %s', (_, first, second, elapsed, duplicate) => {
    const m = memory();
    m.record(first);
    now += elapsed;
    expect(m.isDuplicate(second)).toBe(duplicate);
  });

  it('survives a restart, holding only hashes, never a sender or a text', () => {
    memory().record(message('Ann Lee', 'Meet at the station'));
    now += 60_000;
    expect(memory().isDuplicate(message('Ann Lee', 'Meet at the station'))).toBe(true);
    const stored = localStorage.getItem(DEDUPE_KEY)!;
    expect(stored).not.toMatch(/Ann|station|msg:/);
    expect(JSON.parse(stored)).toEqual([[hashKey('msg:Ann Lee:Meet at the station'), now - 60_000]]);
  });

  it('drops on load what is a day old or stamped in the future, and reads junk as empty', () => {
    const key = hashKey('alert:memory:L:1');
    localStorage.setItem(DEDUPE_KEY, JSON.stringify([[key, now + 3_600_000], [hashKey('old'), now - DAY_MS], 'junk', [1, 2]]));
    const m = memory();
    expect(m.snapshot()).toEqual([]);
    expect(m.isDuplicate(alert('memory'))).toBe(false);
    for (const junk of ['{', '{"a":1}', '42']) {
      localStorage.setItem(DEDUPE_KEY, junk);
      expect(memory().snapshot()).toEqual([]);
    }
  });

  it('counts a time after now as expired even when the clock goes back later', () => {
    const m = memory();
    m.record(alert('memory'));
    now -= 3_600_000;
    expect(m.isDuplicate(alert('memory'))).toBe(false);
  });

  it('goes on in memory when web storage refuses the write', () => {
    const refusing = { getItem: () => null, setItem: () => { throw new Error('full'); } } as unknown as Storage;
    const m = new DedupeMemory(() => refusing, clock);
    expect(() => m.record(alert('memory'))).not.toThrow();
    expect(m.isDuplicate(alert('memory'))).toBe(true);
  });
});

describe('gate', () => {
  const gate = (settings: GateSettings) => new AlertGate(memory(), () => settings);
  it.each<[string, GateSettings, Record<string, boolean>]>([
    ['all off', { alertsEnabled: false, alerts: {} }, { memory: false, appNotifications: false, ratePrompt: true }],
    ['memory off', { alertsEnabled: true, alerts: { memory: false, network: true } }, { memory: false, network: true, alarm: true, ratePrompt: true }],
  ])('%s', (_, settings, expected) => {
    const g = gate(settings);
    for (const [kind, on] of Object.entries(expected)) expect([kind, g.kindOn(kind as never)]).toEqual([kind, on]);
  });
});

describe('queue', () => {
  const setup = (settings: GateSettings = { alertsEnabled: true, alerts: {} }) => {
    const gate = new AlertGate(memory(), () => settings);
    return { gate, queue: createAlertQueue(gate) };
  };

  it('shows items one at a time in the order offered', () => {
    const { queue } = setup();
    const [a, b, c] = [alert('memory', { hero: '1' }), alert('network'), message('Ann', 'hi')];
    for (const item of [a, b, c]) queue.getState().enqueue(item);
    expect(queue.getState()).toMatchObject({ current: a, queue: [b, c] });
    queue.getState().setBannerExpanded(true);
    queue.getState().dismiss();
    expect(queue.getState()).toMatchObject({ current: b, queue: [c], bannerExpanded: false });
    queue.getState().markRead('signal');
    queue.getState().dismiss();
    expect(queue.getState()).toMatchObject({ current: null, queue: [] });
  });

  it('refuses what the gate refuses', () => {
    const { queue } = setup({ alertsEnabled: true, alerts: { memory: false } });
    queue.getState().enqueue(alert('memory'));
    queue.getState().enqueue(alert('ratePrompt'));
    expect(queue.getState().current).toMatchObject({ kind: 'ratePrompt' });
  });

  it('ignores an item already in line and keeps its first dedupe time', () => {
    const { queue } = setup();
    const first = alert('memory');
    queue.getState().enqueue(first);
    now += 240_000;
    queue.getState().enqueue({ ...first });
    expect(queue.getState().queue).toEqual([]);
    queue.getState().dismiss();
    // Five minutes after the first offer, not after the repeat.
    now += 60_000;
    queue.getState().enqueue(alert('memory'));
    expect(queue.getState().current).not.toBeNull();
  });

  it('lets previews through with every alert off, twice in a row, and remembers none of them', () => {
    const { queue, gate } = setup({ alertsEnabled: false, alerts: {} });
    queue.getState().enqueue(alert('memory', { preview: true }));
    queue.getState().enqueue(alert('memory', { preview: true }));
    expect(queue.getState().queue).toHaveLength(1);
    expect(gate.memory.snapshot()).toEqual([]);
  });
});

describe('action registry', () => {
  it('swallows a failing callback, replaces by kind, and unregisters only its own', () => {
    const registry = new AlertActionRegistry();
    const seen: string[] = [];
    const unregisterOld = registry.register('alarm', () => { throw new Error('boom'); });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => registry.run('alarm', 'stop', alert('alarm'))).not.toThrow();
    registry.register('alarm', (action) => seen.push(action));
    unregisterOld();
    registry.run('alarm', 'snooze', alert('alarm'));
    registry.run('update', 'install', alert('update'));
    expect(seen).toEqual(['snooze']);
    warn.mockRestore();
  });

  it('runs a sample button only for callbacks that ask for it', () => {
    const registry = new AlertActionRegistry();
    const seen: string[] = [];
    registry.register('update', (action) => seen.push(`update:${action}`));
    registry.register('alarm', (action) => seen.push(`alarm:${action}`), { inPreview: true });
    registry.run('update', 'install', alert('update', { preview: true }));
    registry.run('alarm', 'snooze', alert('alarm', { preview: true }));
    registry.run('update', 'install', alert('update'));
    expect(seen).toEqual(['alarm:snooze', 'update:install']);
  });
});

afterEach(() => vi.restoreAllMocks());
