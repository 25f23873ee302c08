// The last contributions summary, kept so that the widget shows it at once after a restart.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { isRecord, recordStorage } from '../../stores/persisted';
import type { ContributionDay, ContributionSummary } from './contributions';

export interface GitHubState {
  data: ContributionSummary | null;
  lastFetch: number;
  setData(data: ContributionSummary): void;
  setLastFetch(at: number): void;
}

export const GITHUB_KEY = 'tirvane-github';

const isDay = (d: unknown): d is ContributionDay => isRecord(d) && typeof d.date === 'string' && typeof d.count === 'number';

/** A stored summary, or null: one without its user name (an older build's) counts as none. */
export function summaryOf(v: unknown): ContributionSummary | null {
  if (!isRecord(v) || typeof v.login !== 'string' || !Array.isArray(v.weeks)) return null;
  if (!v.weeks.every((w) => Array.isArray(w) && w.every(isDay))) return null;
  const n = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
  return { login: v.login, weeks: v.weeks as ContributionDay[][], totalContributions: n(v.totalContributions), streak: n(v.streak), todayCount: n(v.todayCount) };
}

export function createGitHubStore() {
  return create<GitHubState>()(
    persist(
      (set) => ({
        data: null,
        lastFetch: 0,
        setData: (data) => set({ data }),
        setLastFetch: (lastFetch) => set({ lastFetch }),
      }),
      {
        name: GITHUB_KEY,
        version: 0,
        storage: recordStorage<Partial<GitHubState>>(),
        partialize: ({ data, lastFetch }) => ({ data, lastFetch }),
        merge: (stored, current) => {
          const s = isRecord(stored) ? stored : {};
          return { ...current, data: summaryOf(s.data), lastFetch: typeof s.lastFetch === 'number' ? s.lastFetch : 0 };
        },
      },
    ),
  );
}

export const useGitHubStore = createGitHubStore();
