import { useCallback, useEffect, useRef, useState } from 'react';

import { useSettingsStore } from '../../stores/settings';
import { useIsPreview } from '../preview';
import { fetchContributions, FRESH_MS, type ContributionSummary } from './contributions';
import { useGitHubStore } from './store';

export interface ContributionsView {
  login: string;
  /** The stored summary when it is of `login`. */
  data: ContributionSummary | null;
  loading: boolean;
  error: string | null;
  refresh(): void;
}

export function useContributions(
  store = useGitHubStore,
  fetcher: typeof fetchContributions = fetchContributions,
  now: () => number = Date.now,
): ContributionsView {
  const login = useSettingsStore((s) => s.githubUsername.trim());
  const token = useSettingsStore((s) => s.githubToken);
  const tokenReady = useSettingsStore((s) => s.githubTokenReady);
  const preview = useIsPreview();
  const stored = store((s) => s.data);
  const data = stored && stored.login === login ? stored : null;
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);
  const deps = useRef({ fetcher, now });
  deps.current = { fetcher, now };

  const run = useCallback(
    async (force: boolean) => {
      // A stored token not opened yet would send the request unsigned first.
      if (!login || preview || !tokenReady) return;
      const { data: held, lastFetch } = store.getState();
      const { fetcher: get, now: clock } = deps.current;
      if (!force && held?.login === login && clock() - lastFetch < FRESH_MS) return;
      const id = ++latest.current;
      setLoading(true);
      setError(null);
      try {
        const summary = await get(login, token);
        if (id !== latest.current) return;
        // An unchanged answer is not stored again, so that nothing renders again.
        if (JSON.stringify(store.getState().data) !== JSON.stringify(summary)) store.getState().setData(summary);
        store.getState().setLastFetch(clock());
      } catch (err) {
        if (id !== latest.current) return;
        setError(err instanceof Error && err.message ? err.message : 'Failed to load');
      }
      setLoading(false);
    },
    [login, token, tokenReady, preview, store],
  );

  useEffect(() => {
    void run(false);
  }, [run]);

  return { login, data, loading, error, refresh: () => void run(true) };
}
