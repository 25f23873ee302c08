import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { listen } from '../../bridge';
import { settle } from '../../alerts/testContext';
import { CACHE_KEY, createUsageStore, LAST_UPDATE_KEY, loadCache, type ProviderReading } from '../../stores/usage';
import { readUsageUpdate, startUsageListener } from './listener';
import { agoText, effectivePercent, resetText, status, syncMessage } from './usage';

const NOW = Date.UTC(2026, 2, 10, 12, 0, 0);
const MIN = 60_000;
const reading = (lastUpdated: number, session: ProviderReading['session'] = { usedPercentage: 40, resetsAt: null }): ProviderReading => ({
  session,
  weekly: null,
  lastUpdated,
});

describe('reset text', () => {
  it.each([
    [59, 'resets in 1m'],
    [20, 'resets in 1m'],
    [7_500, 'resets in 2h 5m'],
    [71_999, 'resets in 20h 0m'],
    [0, 'window reset'],
    [-1, 'window reset'],
  ])('%i s left reads "%s"', (left, text) => {
    expect(resetText(NOW / 1000 + left, NOW)).toBe(text);
  });

  it('gives weekday and time from 20 hours on, and nothing without a reset time', () => {
    const text = resetText(NOW / 1000 + 72_000, NOW, 'en-US');
    const at = new Date(NOW + 72_000_000);
    const time = at.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' });
    expect(text).toBe(`resets ${at.toLocaleDateString('en-US', { weekday: 'short' })} ${time}`);
    expect(resetText(null, NOW)).toBe('');
  });
});

describe('ago text', () => {
  it.each([
    [59.4 * MIN, '59m ago'],
    [59.5 * MIN, '1h ago'],
    [89 * MIN, '1h ago'],
    [90 * MIN, '2h ago'],
    [47.4 * 60 * MIN, '47h ago'],
    [47.5 * 60 * MIN, '2d ago'],
    [-5 * MIN, '0m ago'],
  ])('%d ms', (ms, text) => expect(agoText(ms)).toBe(text));
});

describe('status, effective window and sync message', () => {
  it('is live for 15 minutes, then stale', () => {
    expect(status(undefined, NOW)).toBe('never');
    expect(status(reading(NOW - 15 * MIN), NOW)).toBe('live');
    expect(status(reading(NOW - 15 * MIN - 1), NOW)).toBe('stale');
  });

  it('counts a passed reset time, in seconds, as 0 %', () => {
    const past = { usedPercentage: 80, resetsAt: NOW / 1000 - 1 };
    // In milliseconds by mistake this would lie far ahead and keep the 80 %.
    expect(effectivePercent(past, NOW)).toBe(0);
    expect(effectivePercent({ usedPercentage: 80, resetsAt: NOW / 1000 + 60 }, NOW)).toBe(80);
    expect(effectivePercent({ usedPercentage: 130, resetsAt: null }, NOW)).toBe(100);
    expect(effectivePercent({ usedPercentage: -4, resetsAt: null }, NOW)).toBe(0);
    expect(effectivePercent(null, NOW)).toBe(0);
  });

  it.each([
    ['codex', undefined, null, 'Run Codex CLI in a terminal to sync its usage.'],
    ['codex', reading(NOW - 20 * MIN), NOW - MIN, 'Last synced 20m ago · run Codex in a terminal to refresh.'],
    ['claude', undefined, NOW - MIN, "Claude Code is in VS Code's chat panel, which doesn't share usage. Turn on Use Terminal in its settings."],
    ['claude', undefined, NOW - 31 * MIN, 'Usage comes from Claude Code in a terminal. Run `claude` in a terminal to sync, or turn on Use Terminal in VS Code.'],
    ['claude', reading(NOW - 20 * MIN), NOW - 30 * MIN, 'Synced 20m ago'],
    ['claude', reading(NOW - 20 * MIN), null, 'Last synced 20m ago · run `claude` in a terminal to refresh.'],
    ['claude', reading(NOW - MIN), NOW, null],
  ] as const)('%s %#', (provider, r, activity, text) => {
    expect(syncMessage(provider, r, activity, NOW)).toBe(text);
  });
});

describe('the cache', () => {
  const good = { session: { usedPercentage: 12, resetsAt: 1_800_000_000 }, weekly: null, lastUpdated: NOW };
  const load = (value: unknown) => loadCache({ getItem: () => (typeof value === 'string' ? value : JSON.stringify(value)) });

  it.each([
    ['a NaN percent, as a serialiser writes it', { session: { usedPercentage: null, resetsAt: null }, weekly: null, lastUpdated: NOW }],
    ['a missing weekly key', { session: null, lastUpdated: NOW }],
    ['a text time', { ...good, lastUpdated: 'now' }],
    ['a fractional-less reset as text', { ...good, session: { usedPercentage: 1, resetsAt: '1' } }],
  ])('drops %s and keeps the other provider', (_, bad) => {
    expect(load({ claude: bad, codex: good })).toEqual({ codex: good });
  });

  it('takes only the two providers, and starts empty from text that is not JSON', () => {
    expect(load({ claude: good, gemini: good })).toEqual({ claude: good });
    expect(load('{not json')).toEqual({});
    expect(loadCache(null)).toEqual({});
  });

  it('writes the readings and the time of the last one, and goes on when storage fails', () => {
    const saved = new Map<string, string>();
    const store = createUsageStore(() => ({ setItem: (k: string, v: string) => saved.set(k, v) }) as unknown as Storage, () => NOW);
    store.getState().setUsage('codex', good);
    expect(saved.get(LAST_UPDATE_KEY)).toBe(String(NOW));
    expect(load(saved.get(CACHE_KEY))).toEqual({ codex: good });
    const broken = createUsageStore(() => {
      throw new Error('denied');
    });
    broken.getState().setUsage('claude', good);
    expect(broken.getState().providers.claude).toEqual(good);
  });

  it('notes activity at most once per 30 s', () => {
    const store = createUsageStore(() => null);
    for (const t of [1000, 20_000, 30_999, 31_000]) store.getState().noteClaudeActivity(t);
    expect(store.getState().lastClaudeActivity).toBe(31_000);
  });
});

describe('the usage listener', () => {
  it.each([
    ['a good update', { provider: 'claude', session: { used_percentage: 37, resets_at: 1_800_000_000 }, weekly: null },
      { session: { usedPercentage: 37, resetsAt: 1_800_000_000 }, weekly: null, lastUpdated: NOW }],
    ['a bad window beside a good one', { provider: 'codex', session: { used_percentage: null, resets_at: 5 }, weekly: { used_percentage: 3, resets_at: null } },
      { session: null, weekly: { usedPercentage: 3, resetsAt: null }, lastUpdated: NOW }],
    ['a reset time as text', { provider: 'codex', session: { used_percentage: 1, resets_at: '5' }, weekly: null },
      { session: null, weekly: null, lastUpdated: NOW }],
    ['a reading observed earlier', { provider: 'codex', session: null, weekly: null, observed_at: NOW / 1000 - 3600 },
      { session: null, weekly: null, lastUpdated: NOW - 3_600_000 }],
    ['a reading stamped in the future', { provider: 'codex', session: null, weekly: null, observed_at: NOW / 1000 + 3600 },
      { session: null, weekly: null, lastUpdated: NOW }],
  ])('reads %s', (_, payload, expected) => {
    expect(readUsageUpdate(payload, NOW)?.reading).toEqual(expected);
  });

  it('ignores an unknown provider or a payload that is no object', () => {
    expect(readUsageUpdate({ provider: 'other', session: null, weekly: null }, NOW)).toBeNull();
    expect(readUsageUpdate('claude', NOW)).toBeNull();
  });

  describe('on the bridge', () => {
    let bridge: FakeBridge;
    beforeEach(() => {
      bridge = installFakeBridge();
    });
    afterEach(() => {
      removeFakeBridge();
      vi.useRealTimers();
    });

    it('stores readings and notes Claude Code activity', async () => {
      const store = createUsageStore(() => null);
      const stop = startUsageListener((e, h) => listen(e, (x) => h(x.payload)), store, () => NOW);
      await settle();
      bridge.emit('llm-usage-update', { provider: 'claude', session: null, weekly: { used_percentage: 9, resets_at: null } });
      bridge.emit('claude-activity', {});
      expect(store.getState().providers.claude?.weekly?.usedPercentage).toBe(9);
      expect(store.getState().lastClaudeActivity).toBe(NOW);
      stop();
      expect(bridge.listenerCount('llm-usage-update')).toBe(0);
    });

    it('ends a subscription made after the root went away', async () => {
      let resolve!: () => void;
      const late = new Promise<void>((r) => (resolve = r));
      const store = createUsageStore(() => null);
      const stop = startUsageListener(async (e, h) => {
        await late;
        return listen(e, (x) => h(x.payload));
      }, store, () => NOW);
      stop();
      resolve();
      await settle();
      expect(bridge.listenerCount('llm-usage-update')).toBe(0);
      expect(bridge.listenerCount('claude-activity')).toBe(0);
    });
  });
});
