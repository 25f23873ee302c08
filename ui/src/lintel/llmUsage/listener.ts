// Feeds the usage store from the core: each provider's reading, and Claude Code's activity.
import { isObject, listenFor, type Listen, type Stop } from '../../alerts/producers/context';
import { PROVIDERS, readWindow, type Provider, type ProviderReading, type UsageStore } from '../../stores/usage';

/**
 * The update as a reading, validated as the cache is: a bad window becomes null and the other is
 * kept. A reading that says when it was observed (Unix seconds) is as old as that, never newer
 * than now.
 */
export function readUsageUpdate(value: unknown, now: number): { provider: Provider; reading: ProviderReading } | null {
  if (!isObject(value)) return null;
  const provider = PROVIDERS.find((p) => p === value.provider);
  if (!provider) return null;
  const window = (w: unknown) => readWindow(w ?? null, 'used_percentage', 'resets_at') ?? null;
  const observed = value.observed_at;
  const lastUpdated = typeof observed === 'number' && Number.isFinite(observed) ? Math.min(now, observed * 1000) : now;
  return { provider, reading: { session: window(value.session), weekly: window(value.weekly), lastUpdated } };
}

export function startUsageListener(listen: Listen, store: UsageStore, now: () => number): Stop {
  const stopUsage = listenFor(listen, 'llm-usage-update', (payload) => {
    const update = readUsageUpdate(payload, now());
    if (update) store.getState().setUsage(update.provider, update.reading);
  });
  const stopActivity = listenFor(listen, 'claude-activity', () => store.getState().noteClaudeActivity(now()));
  return () => {
    stopUsage();
    stopActivity();
  };
}
