import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import { testContext, type TestContext } from '../../alerts/testContext';
import type { AppAlert } from '../../alerts/types';
import { createUsageStore, type UsageStore } from '../../stores/usage';
import { ALERT_STATE_KEY, loadAlertStates, startUsageAlertWatcher, thresholdStep, type WindowState } from './alerts';

const ALL = [50, 75, 90, 100];
const R = 1_800_000_000;

// Each reading is [percent, resetsAt]; the result is what fired and the fired list at the end.
function run(readings: [number, number | null][], chosen = ALL) {
  let state: WindowState | undefined;
  const fired: number[] = [];
  for (const [P, at] of readings) {
    const step = thresholdStep(state, P, at, chosen);
    state = step.state;
    if (step.fire !== null) fired.push(step.fire);
  }
  return { fired, final: state!.fired };
}

describe('the threshold steps', () => {
  it.each([
    ['a first reading at 95 fires nothing', [[95, R]], [], [50, 75, 90]],
    ['74 then 76 twice fires 75 once', [[74, R], [76, R], [76, R]], [75], [50, 75]],
    ['49 to 91 fires only 90', [[49, R], [91, R]], [90], [50, 75, 90]],
    ['72 keeps a fired 75, 71.9 forgets it', [[70, R], [75, R], [72, R], [71.9, R], [75, R]], [75, 75], [50, 75]],
    ['a reset more than 300 s later is a new window', [[60, R], [60, R + 301]], [50], [50]],
    ['300 s later is the same window', [[60, R], [60, R + 300]], [], [50]],
    ['an earlier reset counts as the same window', [[60, R], [60, R - 10_000]], [], [50]],
    ['no reset time on either side is the same window', [[60, null], [60, R], [60, null]], [], [50]],
    ['100 fires when chosen', [[95, R], [100, R]], [100], [50, 75, 90, 100]],
  ] as const)('%s', (_, readings, fired, final) => {
    expect(run(readings as unknown as [number, number | null][])).toEqual({ fired, final });
  });

  it('fires nothing for a threshold the user left out, and records it all the same', () => {
    expect(run([[95, R], [100, R]], [50, 75, 90])).toEqual({ fired: [], final: [50, 75, 90, 100] });
  });

  it('keeps the stored reset time when a reading has none', () => {
    const first = thresholdStep(undefined, 10, R, ALL).state;
    expect(thresholdStep(first, 60, null, ALL).state.resetsAt).toBe(R);
  });

  it('drops stored states of the wrong shape and reads text that is no JSON as none', () => {
    const raw = JSON.stringify({ session: { resetsAt: R, percent: 5, fired: [50] }, weekly: { percent: 3 }, codexSession: 'x' });
    expect(loadAlertStates({ getItem: () => raw })).toEqual({ session: { resetsAt: R, percent: 5, fired: [50] } });
    expect(loadAlertStates({ getItem: () => '{' })).toEqual({});
  });
});

describe('the usage alert watcher', () => {
  const NOW = R * 1000 - 3_600_000;
  let ctx: TestContext;
  let store: UsageStore;
  let opened: number;
  let stop: () => void;
  const start = () => {
    stop = startUsageAlertWatcher({ ...ctx, storage: () => localStorage, openMeter: () => void opened++ }, store);
  };
  const set = (provider: 'claude' | 'codex', session: number | null, weekly: number | null, resetsAt: number | null = R) =>
    store.getState().setUsage(provider, {
      session: session === null ? null : { usedPercentage: session, resetsAt },
      weekly: weekly === null ? null : { usedPercentage: weekly, resetsAt },
      lastUpdated: NOW,
    });
  const alerts = () => ctx.offered as AppAlert[];

  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    localStorage.clear();
    ctx = testContext();
    store = createUsageStore(() => localStorage);
    opened = 0;
  });
  afterEach(() => {
    stop();
    removeFakeBridge();
    vi.useRealTimers();
  });

  it('raises the alert of the highest fresh threshold, per window, with its id, label and action', () => {
    start();
    set('codex', 10, 10);
    set('codex', 60, 100);
    expect(alerts().map((a) => [a.id, a.label, a.hero, a.accent])).toEqual([
      [`claude-usage-codexSession-50-${R}`, 'Codex · 5-hour', '50', '#10A37F'],
      [`claude-usage-codexWeekly-100-${R}`, 'Codex · weekly limit', '100', '#FF453A'],
    ]);
    expect(alerts()[0]).toMatchObject({
      kind: 'claudeUsage', heroKind: 'number', heroFont: 'led', unit: '%', sub: 'resets in 1h 0m', ttl: 6000,
      glyph: { kind: 'gauge', level: 0.6 }, actions: [{ id: 'open', label: 'View', primary: true }],
    });
    ctx.actions.run('claudeUsage', 'open', alerts()[0]!);
    expect(opened).toBe(1);
  });

  it('gives a window without a reset time the id with "x", and leaves out an empty reset text', () => {
    start();
    set('claude', 10, null, null);
    set('claude', 80, null, null);
    expect(alerts()[0]).toMatchObject({ id: 'claude-usage-session-75-x', label: 'Claude · 5-hour' });
    expect(alerts()[0]).not.toHaveProperty('sub');
  });

  it('counts a window whose reset passed as 0 %', () => {
    start();
    set('claude', 10, null);
    vi.setSystemTime(R * 1000 + 1);
    set('claude', 95, null);
    expect(alerts()).toEqual([]);
  });

  it('raises nothing while switched off, and no backlog once switched on', () => {
    start();
    set('claude', 10, 10);
    ctx.settingsStore.setState({ usageMeterEnabled: false });
    set('claude', 80, 80);
    ctx.settingsStore.setState({ usageMeterEnabled: true });
    set('claude', 80, 80);
    expect(alerts()).toEqual([]);
    set('claude', 92, 80);
    expect(alerts().map((a) => a.hero)).toEqual(['90']);
  });

  it('starts from the cached readings and the stored states, and saves them after each reading', () => {
    localStorage.setItem(ALERT_STATE_KEY, JSON.stringify({ session: { resetsAt: R, percent: 40, fired: [] } }));
    set('claude', 77, null);
    start();
    expect(alerts().map((a) => a.hero)).toEqual(['75']);
    expect(JSON.parse(localStorage.getItem(ALERT_STATE_KEY)!).session).toEqual({ resetsAt: R, percent: 77, fired: [50, 75] });
    stop();
    // Its action leaves with it.
    ctx.actions.run('claudeUsage', 'open', alerts()[0]!);
    expect(opened).toBe(0);
  });
});
