// The threshold alerts of the usage meter: one per window and level crossed, once per window.
import { isObject, type Stop, type TaskContext } from '../../alerts/producers/context';
import type { AppAlert } from '../../alerts/types';
import { attempt, type Provider, type ProviderReading, type UsageStore } from '../../stores/usage';
import { effectivePercent, PROVIDER_INFO, resetText } from './usage';

export const ALERT_STATE_KEY = 'tirvane-usage-alert-state-v1';
export const CANDIDATES = [50, 75, 90, 100] as const;
const SAME_WINDOW_S = 300;
const HYSTERESIS = 3;

export type WindowName = 'session' | 'weekly' | 'codexSession' | 'codexWeekly';

export interface WindowState {
  resetsAt: number | null;
  percent: number;
  fired: number[];
}

export type AlertStates = Partial<Record<WindowName, WindowState>>;

const WINDOWS: Record<Provider, [WindowName, 'session' | 'weekly'][]> = {
  claude: [['session', 'session'], ['weekly', 'weekly']],
  codex: [['codexSession', 'session'], ['codexWeekly', 'weekly']],
};

export interface Step {
  state: WindowState;
  fire: number | null;
}

/** One window's reading against its stored state. */
export function thresholdStep(stored: WindowState | undefined, P: number, R: number | null, chosen: readonly number[]): Step {
  const crossed = CANDIDATES.filter((c) => c <= P);
  if (!stored) return { state: { resetsAt: R, percent: P, fired: [...crossed] }, fire: null };
  const same = stored.resetsAt === null || R === null || R - stored.resetsAt <= SAME_WINDOW_S;
  const kept = same ? stored.fired.filter((f) => f <= P + HYSTERESIS) : [];
  const fresh = crossed.filter((c) => !kept.includes(c));
  const fire = [...fresh].reverse().find((c) => chosen.includes(c)) ?? null;
  const fired = [...new Set([...kept, ...fresh])].sort((a, b) => a - b);
  return { state: { resetsAt: R ?? stored.resetsAt, percent: P, fired }, fire };
}

export function loadAlertStates(storage: Pick<Storage, 'getItem'> | null): AlertStates {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage?.getItem(ALERT_STATE_KEY) ?? 'null');
  } catch {
    return {};
  }
  if (!isObject(parsed)) return {};
  const states: AlertStates = {};
  for (const name of ['session', 'weekly', 'codexSession', 'codexWeekly'] as const) {
    const s = parsed[name];
    if (!isObject(s) || !Array.isArray(s.fired) || typeof s.percent !== 'number') continue;
    const resetsAt = typeof s.resetsAt === 'number' ? s.resetsAt : null;
    states[name] = { resetsAt, percent: s.percent, fired: s.fired.filter((f): f is number => typeof f === 'number') };
  }
  return states;
}

export function usageAlert(window: WindowName, threshold: number, P: number, resetsAt: number | null, now: number): AppAlert {
  const codex = window.startsWith('codex');
  const short = window === 'session' || window === 'codexSession';
  const sub = resetText(resetsAt, now);
  return {
    type: 'alert',
    id: `claude-usage-${window}-${threshold}-${resetsAt ?? 'x'}`,
    kind: 'claudeUsage',
    label: `${codex ? 'Codex' : 'Claude'} · ${short ? '5-hour' : 'weekly'}${threshold === 100 ? ' limit' : ''}`,
    hero: String(threshold),
    heroKind: 'number',
    heroFont: 'led',
    unit: '%',
    ...(sub ? { sub } : {}),
    accent: threshold === 100 ? '#FF453A' : PROVIDER_INFO[codex ? 'codex' : 'claude'].colour,
    glyph: { kind: 'gauge', level: Math.min(1, P / 100) },
    actions: [{ id: 'open', label: 'View', primary: true }],
    ttl: 6000,
  };
}

export interface WatcherDeps extends Pick<TaskContext, 'enqueue' | 'actions' | 'settings' | 'now'> {
  storage(): Storage | null;
  /** What the alert's "View" does: the lintel open on the usage meter. */
  openMeter(): void;
}

export function startUsageAlertWatcher(deps: WatcherDeps, store: UsageStore): Stop {
  let states = loadAlertStates(attempt(deps.storage));

  const evaluate = (provider: Provider, reading: ProviderReading) => {
    const now = deps.now();
    let touched = false;
    for (const [name, field] of WINDOWS[provider]) {
      const w = reading[field];
      if (!w) continue;
      touched = true;
      const P = effectivePercent(w, now);
      const step = thresholdStep(states[name], P, w.resetsAt, deps.settings().usageAlertThresholds);
      states = { ...states, [name]: step.state };
      if (step.fire !== null && deps.settings().usageMeterEnabled) {
        deps.enqueue(usageAlert(name, step.fire, P, step.state.resetsAt, now));
      }
    }
    if (!touched) return;
    try {
      deps.storage()?.setItem(ALERT_STATE_KEY, JSON.stringify(states));
    } catch {
      // The states live on in memory.
    }
  };

  const unregister = deps.actions.register('claudeUsage', (action) => {
    if (action === 'open') deps.openMeter();
  });
  for (const [provider, reading] of Object.entries(store.getState().providers)) {
    evaluate(provider as Provider, reading);
  }
  const unsubscribe = store.subscribe((state, before) => {
    for (const provider of ['claude', 'codex'] as const) {
      const reading = state.providers[provider];
      if (reading && reading !== before.providers[provider]) evaluate(provider, reading);
    }
  });
  return () => {
    unsubscribe();
    unregister();
  };
}
