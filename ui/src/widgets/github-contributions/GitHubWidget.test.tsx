import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useSettingsStore } from '../../stores/settings';
import { mount, settle, unmountAll } from '../../testing';
import { WidgetPreviewContext } from '../preview';
import type { ContributionSummary } from './contributions';
import { createGitHubStore } from './store';
import { useContributions } from './useContributions';

const summary = (login: string, total: number): ContributionSummary => ({
  login, totalContributions: total, weeks: [[{ date: '2025-01-01', count: 1 }]], streak: 1, todayCount: 1,
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('the contributions view', () => {
  let store: ReturnType<typeof createGitHubStore>;
  let now: number;
  let fetcher: ReturnType<typeof vi.fn>;
  let seen: ReturnType<typeof useContributions>;
  function Probe() {
    seen = useContributions(store, fetcher as never, () => now);
    return null;
  }
  beforeEach(() => {
    localStorage.clear();
    store = createGitHubStore();
    now = 1_000_000_000;
    fetcher = vi.fn(async (login: string) => summary(login, 5));
    useSettingsStore.setState({ githubUsername: 'alice', githubToken: '', githubTokenReady: true });
  });
  afterEach(() => unmountAll());

  it('asks again only after 10 minutes, unless forced, and keeps the summary with its user', async () => {
    await mount(<Probe />);
    expect(fetcher).toHaveBeenCalledTimes(1);
    await unmountAll();
    now += 9 * 60_000;
    await mount(<Probe />);
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(seen.data?.login).toBe('alice');
    await settle(() => seen.refresh());
    expect(fetcher).toHaveBeenCalledTimes(2);
    // Another user: the stored summary is not theirs, so it is not shown, and is fetched at once.
    await settle(() => useSettingsStore.setState({ githubUsername: 'bob' }));
    expect(fetcher).toHaveBeenLastCalledWith('bob', '');
    expect(seen.data?.login).toBe('bob');
  });

  it('keeps only the newest answer when an older one comes later', async () => {
    const slow = deferred<ContributionSummary>();
    const fast = deferred<ContributionSummary>();
    fetcher.mockReturnValueOnce(slow.promise).mockReturnValueOnce(fast.promise);
    await mount(<Probe />);
    await settle(() => seen.refresh());
    await settle(() => fast.resolve(summary('alice', 9)));
    await settle(() => slow.reject(new Error('GitHub API 502')));
    expect(seen).toMatchObject({ loading: false, error: null });
    expect(seen.data?.totalContributions).toBe(9);
  });

  it('asks nothing in a preview, nor without a name, nor before the stored token is open', async () => {
    store.getState().setData(summary('alice', 3));
    await mount(
      <WidgetPreviewContext.Provider value>
        <Probe />
      </WidgetPreviewContext.Provider>,
    );
    expect(seen.data?.totalContributions).toBe(3);
    await unmountAll();
    useSettingsStore.setState({ githubUsername: '' });
    await mount(<Probe />);
    await settle(() => useSettingsStore.setState({ githubUsername: 'carol', githubTokenReady: false }));
    expect(fetcher).not.toHaveBeenCalled();
    await settle(() => useSettingsStore.setState({ githubToken: 'ghp_t', githubTokenReady: true }));
    expect(fetcher).toHaveBeenCalledWith('carol', 'ghp_t');
  });
});
