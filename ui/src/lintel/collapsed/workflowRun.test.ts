import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import actionsRuns from './fixtures/actions-runs.json';
import userEvents from './fixtures/user-events.json';
import workflowRunEvents from './fixtures/workflow-run-events.json';
import {
  latestPushRepo,
  latestWorkflowRun,
  RUN_POLL_MS,
  runFromActions,
  WorkflowRunPoller,
  type Fetch,
  type LatestWorkflowRun,
} from './workflowRun';

const NOW = Date.parse('2026-03-07T09:30:00Z');

describe('finding the run', () => {
  it('takes the first workflow-run event updated in the last 15 minutes, skipping undated and unreadable ones', () => {
    expect(latestWorkflowRun(workflowRunEvents, NOW)).toEqual({
      repo: 'fresh',
      status: 'in_progress',
      conclusion: null,
      updatedAt: Date.parse('2026-03-07T09:28:00Z'),
    });
    expect(latestWorkflowRun(workflowRunEvents.slice(0, 5), NOW)).toBeNull();
  });

  it('otherwise finds the repository of the latest push and its latest Actions run', () => {
    expect(latestWorkflowRun(userEvents, NOW)).toBeNull();
    expect(latestPushRepo(userEvents)).toBe('octocat/hello-world');
    expect(runFromActions(actionsRuns, 'octocat/hello-world', NOW)).toMatchObject({ repo: 'hello-world', status: 'completed', conclusion: 'failure' });
    expect(runFromActions(actionsRuns, 'octocat/hello-world', NOW + 16 * 60_000)).toBeNull();
    expect(runFromActions({ workflow_runs: [] }, 'a/b', NOW)).toBeNull();
  });

  it('takes no repository name that would climb out of its path', () => {
    expect(latestPushRepo([{ type: 'PushEvent', repo: { name: 'octocat/..' } }, { type: 'PushEvent', repo: { name: 'a/b/c' } }])).toBeNull();
  });
});

describe('the poll', () => {
  type Answer = { status: number; body: string } | 'offline';
  let answers: Record<string, Answer>;
  let asked: { url: string; headers: unknown }[];
  let runs: (LatestWorkflowRun | null)[];
  const respond: Fetch = async (url, init) => {
    asked.push({ url, headers: init.headers });
    const path = url.replace('https://gh.test', '');
    const answer = answers[path] ?? { status: 404, body: '{}' };
    if (answer === 'offline') throw new TypeError('Failed to fetch');
    return new Response(answer.body, { status: answer.status });
  };
  const ok = (body: unknown) => ({ status: 200, body: JSON.stringify(body) });
  const EVENTS = '/users/octocat/events?per_page=30';
  const RUNS = '/repos/octocat/hello-world/actions/runs?per_page=1';
  let poller: WorkflowRunPoller;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    vi.setSystemTime(NOW);
    answers = { [EVENTS]: ok(userEvents), [RUNS]: ok(actionsRuns) };
    asked = [];
    runs = [];
    poller = new WorkflowRunPoller({ fetch: respond, api: 'https://gh.test/', set: (run) => runs.push(run) });
  });
  afterEach(() => vi.useRealTimers());

  const last = () => runs.at(-1);

  it('asks at once with the token, then every 30 s', async () => {
    const stop = poller.watch('octocat', 'ghp_x');
    await vi.advanceTimersByTimeAsync(0);
    expect(asked.map((a) => a.url)).toEqual([`https://gh.test${EVENTS}`, `https://gh.test${RUNS}`]);
    expect(asked[0]!.headers).toEqual({ Authorization: 'token ghp_x', Accept: 'application/vnd.github.v3+json' });
    expect(last()).toMatchObject({ repo: 'hello-world', conclusion: 'failure' });
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
    expect(asked).toHaveLength(4);
    stop();
    await vi.advanceTimersByTimeAsync(5 * RUN_POLL_MS);
    expect(asked).toHaveLength(4);
  });

  it('keeps the run over a network failure or an unreadable answer; a refusal clears it', async () => {
    poller.watch('octocat', 'ghp_x');
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).not.toBeNull();
    for (const broken of ['offline', { status: 200, body: '{"not json' }] as const) {
      answers[EVENTS] = broken;
      const before = runs.length;
      await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
      expect(runs).toHaveLength(before);
    }
    answers[EVENTS] = { status: 401, body: '{"message":"Bad credentials"}' };
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
    expect(last()).toBeNull();
  });

  it('comes back within 30 s without asking again, and asks at once for another account', async () => {
    poller.watch('octocat', 'ghp_x')();
    await vi.advanceTimersByTimeAsync(10_000);
    poller.watch('octocat', 'ghp_x');
    await vi.advanceTimersByTimeAsync(0);
    expect(asked).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(asked).toHaveLength(4);
    answers['/users/hubot/events?per_page=30'] = ok([]);
    poller.watch('hubot', 'ghp_x');
    await vi.advanceTimersByTimeAsync(0);
    expect(asked.at(-1)!.url).toBe('https://gh.test/users/hubot/events?per_page=30');
    expect(last()).toBeNull();
  });

  it.each([
    ['a name that would change the path', 'x/../../user/repos?', 'ghp_x'],
    ['a name too long', 'a'.repeat(40), 'ghp_x'],
    ['a leading hyphen', '-octocat', 'ghp_x'],
    ['no token', 'octocat', ''],
  ])('sends nothing for %s', async (_, user, token) => {
    poller.watch(user, token);
    await vi.advanceTimersByTimeAsync(2 * RUN_POLL_MS);
    expect(asked).toEqual([]);
    expect(last()).toBeNull();
  });
});
