// The CI pill's run: the latest GitHub Actions run of the repository the user last pushed to,
// polled every 30 s while the collapsed row is up and the user is signed in.
import { create } from 'zustand';

import { SERVICES } from '../../shared/services';

export interface LatestWorkflowRun {
  /** The repository's name, without its owner. */
  repo: string;
  status: string;
  conclusion: string | null;
  /** Milliseconds since the epoch. */
  updatedAt: number;
}

export const RUN_POLL_MS = 30_000;
/** A run updated longer ago than this is not shown. */
export const RUN_MAX_AGE_MS = 15 * 60_000;
const REQUEST_TIMEOUT_MS = 10_000;

export const GITHUB_API: string = SERVICES.githubApi;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/** GitHub's rule for user names: letters, digits and inner hyphens, at most 39. */
export const validGithubUser = (name: string) => /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,38})$/.test(name);

const SEGMENT = /^[A-Za-z0-9._-]+$/;
const validRepoName = (full: string) => {
  const parts = full.split('/');
  return parts.length === 2 && parts.every((p) => SEGMENT.test(p) && p !== '.' && p !== '..');
};

export const repoShortName = (full: string) => {
  const slash = full.indexOf('/');
  return slash < 0 ? full : full.slice(slash + 1);
};

/** A run from its fields, or null when it is too old or its time cannot be read. */
function recentRun(run: Record<string, unknown>, repoFull: string, now: number): LatestWorkflowRun | null {
  const updatedAt = Date.parse(text(run.updated_at) ?? '');
  if (!Number.isFinite(updatedAt) || updatedAt < now - RUN_MAX_AGE_MS) return null;
  return {
    repo: repoShortName(repoFull),
    status: text(run.status) ?? '',
    conclusion: text(run.conclusion),
    updatedAt,
  };
}

/** The first recent run carried by a workflow-run event of the list, in the order received. */
export function latestWorkflowRun(events: unknown, now: number): LatestWorkflowRun | null {
  if (!Array.isArray(events)) return null;
  for (const event of events) {
    if (!isRecord(event) || event.type !== 'WorkflowRunEvent') continue;
    const run = isRecord(event.payload) ? event.payload.workflow_run : undefined;
    if (!isRecord(run)) continue;
    const repo = isRecord(event.repo) ? (text(event.repo.name) ?? '') : '';
    const found = recentRun(run, repo, now);
    if (found) return found;
  }
  return null;
}

/** The repository ("owner/name") of the latest push event of the list. */
export function latestPushRepo(events: unknown): string | null {
  if (!Array.isArray(events)) return null;
  for (const event of events) {
    if (!isRecord(event) || event.type !== 'PushEvent' || !isRecord(event.repo)) continue;
    const name = text(event.repo.name);
    if (name && validRepoName(name)) return name;
  }
  return null;
}

/** The latest run of an Actions runs answer, when recent. */
export function runFromActions(answer: unknown, repoFull: string, now: number): LatestWorkflowRun | null {
  const runs = isRecord(answer) ? answer.workflow_runs : undefined;
  if (!Array.isArray(runs) || !isRecord(runs[0])) return null;
  return recentRun(runs[0], repoFull, now);
}

export type Fetch = (url: string, init: RequestInit) => Promise<Response>;

// A failed request, or an answer that is not JSON: the last run stays.
class Unread extends Error {}

async function getJson(fetchImpl: Fetch, url: string, token: string): Promise<{ ok: boolean; body: unknown }> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), REQUEST_TIMEOUT_MS);
  try {
    const res = await fetchImpl(url, {
      headers: { Authorization: `token ${token}`, Accept: 'application/vnd.github.v3+json' },
      signal: abort.signal,
    });
    if (!res.ok) return { ok: false, body: null };
    return { ok: true, body: await res.json() };
  } catch {
    throw new Unread();
  } finally {
    clearTimeout(timer);
  }
}

export const useWorkflowRunStore = create<{ run: LatestWorkflowRun | null }>()(() => ({ run: null }));

export interface PollerOptions {
  fetch?: Fetch;
  now?: () => number;
  api?: string;
  set?: (run: LatestWorkflowRun | null) => void;
}

/**
 * Keeps the page's one run. The row comes back on every collapse; the poller outlives it, so the
 * pill shows at once and a new request waits until the last is 30 s old.
 */
export class WorkflowRunPoller {
  private readonly fetch: Fetch;
  private readonly now: () => number;
  private readonly api: string;
  private readonly set: (run: LatestWorkflowRun | null) => void;
  private account = '';
  private lastAt = -Infinity;
  private epoch = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor({ fetch: f, now = () => Date.now(), api = GITHUB_API, set }: PollerOptions = {}) {
    this.fetch = f ?? ((url, init) => fetch(url, init));
    this.now = now;
    this.api = api.replace(/\/+$/, '');
    this.set = set ?? ((run) => useWorkflowRunStore.setState({ run }));
  }

  /** Polls for this account until the returned stop; without both a valid name and a token, no run. */
  watch(user: string, token: string): () => void {
    const account = `${user}\n${token}`;
    if (account !== this.account) {
      this.account = account;
      this.lastAt = -Infinity;
      this.epoch++;
      this.set(null);
    }
    if (!token || !validGithubUser(user)) return () => {};
    const tick = () => {
      this.timer = setTimeout(tick, RUN_POLL_MS);
      void this.poll(user, token);
    };
    const wait = Math.max(0, this.lastAt + RUN_POLL_MS - this.now());
    this.timer = wait > 0 ? setTimeout(tick, wait) : null;
    if (wait === 0) tick();
    return () => {
      if (this.timer) clearTimeout(this.timer);
      this.timer = null;
    };
  }

  async poll(user: string, token: string): Promise<void> {
    const epoch = this.epoch;
    this.lastAt = this.now();
    const keep = (run: LatestWorkflowRun | null) => {
      if (epoch === this.epoch) this.set(run);
    };
    try {
      const events = await getJson(this.fetch, `${this.api}/users/${encodeURIComponent(user)}/events?per_page=30`, token);
      if (!events.ok) return keep(null);
      if (!Array.isArray(events.body)) return;
      const announced = latestWorkflowRun(events.body, this.now());
      if (announced) return keep(announced);
      const repo = latestPushRepo(events.body);
      if (!repo) return keep(null);
      const path = repo.split('/').map(encodeURIComponent).join('/');
      const runs = await getJson(this.fetch, `${this.api}/repos/${path}/actions/runs?per_page=1`, token);
      keep(runs.ok ? runFromActions(runs.body, repo, this.now()) : null);
    } catch (err) {
      if (!(err instanceof Unread)) throw err;
    }
  }
}

export const workflowRunPoller = new WorkflowRunPoller();
