import { describe, expect, it, vi } from 'vitest';

import { cellSize, cleanDays, fetchContributions, monthLabels, summarise, tokenMayGoTo, type ContributionDay } from './contributions';
import { summaryOf } from './store';

const days = (counts: number[], start = Date.UTC(2025, 0, 1)): ContributionDay[] =>
  counts.map((count, i) => ({ date: new Date(start + i * 86_400_000).toISOString().slice(0, 10), count }));

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const NOW = () => new Date(2030, 0, 1);

describe('the summary', () => {
  it.each([
    [[0, 3, 1, 2], 3, 2],
    [[5, 4, 0], 0, 0],
    [[1], 1, 1],
    [[], 0, 0],
  ])('of %j has a streak of %i and %i today', (counts, streak, today) => {
    expect(summarise('u', days(counts), 0)).toMatchObject({ streak, todayCount: today });
  });

  it.each([
    [200, 16, 88],
    [112, 16, 0],
    [10, 2, 0],
    [0, 0, 0],
  ])('of %i days has %i columns, the first starting %i days in', (n, columns, firstIndex) => {
    const list = days(Array.from({ length: n }, () => 1));
    const { weeks } = summarise('u', list, 0);
    expect(weeks).toHaveLength(columns);
    if (n) {
      expect(weeks[0]![0]).toEqual(list[firstIndex]);
      expect(weeks.at(-1)!.at(-1)).toEqual(list.at(-1));
      expect(weeks.every((w) => w.length <= 7)).toBe(true);
    }
  });

  it('labels a column only where its first day starts a new month', () => {
    // From 2025-01-20: the second column turns into February inside, the third starts in it.
    const { weeks } = summarise('u', days(Array(35).fill(1), Date.UTC(2025, 0, 20)), 0);
    expect(monthLabels(weeks)).toEqual(['Jan', '', 'Feb', '', '']);
  });

  it('sorts the days and drops those after today', () => {
    const list = [{ date: '2025-03-02', count: 1 }, { date: '2025-03-01', count: 2 }, { date: '2025-03-04', count: 0 }, { date: 'junk', count: 1 }];
    expect(cleanDays(list, '2025-03-03').map((d) => d.date)).toEqual(['2025-03-01', '2025-03-02']);
  });

  it('sizes cells from the measured width, 6 to 11 px', () => {
    expect([null, 0, 150, 206, 400].map(cellSize)).toEqual([11, 6, 7, 11, 11]);
  });

  it('forgets a stored summary without its user name', () => {
    expect(summaryOf({ totalContributions: 3, weeks: [], streak: 0, todayCount: 0 })).toBeNull();
    expect(summaryOf({ login: 'a', totalContributions: 3, weeks: [[{ date: '2025-01-01', count: 3 }]], streak: 1, todayCount: 3 })?.login).toBe('a');
  });
});

describe('fetching', () => {
  it('asks the public service for the encoded name, and totals its days', async () => {
    const fetch = vi.fn(async () => json({ contributions: days([1, 2, 3]) }));
    const summary = await fetchContributions('a/b?c', '', { fetch: fetch as unknown as typeof globalThis.fetch, now: NOW });
    expect(fetch).toHaveBeenCalledWith('https://github-contributions-api.jogruber.de/v4/a%2Fb%3Fc?y=last', expect.objectContaining({ headers: { Accept: 'application/json' } }));
    expect(summary).toMatchObject({ login: 'a/b?c', totalContributions: 6, streak: 3, todayCount: 3 });
  });

  it('signs a GraphQL request with the token and sends the name only as a variable', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) =>
      json({ data: { user: { contributionsCollection: { contributionCalendar: { totalContributions: 42, weeks: [{ contributionDays: [{ date: '2025-01-01', contributionCount: 4 }] }] } } } } }),
    );
    const summary = await fetchContributions('octocat', 'ghp_x', { fetch: fetch as unknown as typeof globalThis.fetch, now: NOW });
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe('https://api.github.com/graphql');
    expect(init.headers).toEqual({ Authorization: 'bearer ghp_x', 'Content-Type': 'application/json' });
    const body = JSON.parse(String(init.body));
    expect(body.variables).toEqual({ login: 'octocat' });
    expect(body.query).not.toContain('octocat');
    expect(summary).toMatchObject({ totalContributions: 42, todayCount: 4 });
  });

  it.each([
    ['', json({}, 404), 'API 404 — connect GitHub in settings'],
    ['t', json({}, 401), 'GitHub API 401'],
    ['t', json({ errors: [{ message: 'Could not resolve to a User' }] }), 'Could not resolve to a User'],
    ['t', json({ errors: [{}] }), 'GraphQL error'],
    ['t', new Response('not json'), 'Failed to load'],
  ])('with token "%s" fails with its text', async (token, response, message) => {
    const fetch = (async () => response) as unknown as typeof globalThis.fetch;
    await expect(fetchContributions('u', token, { fetch, now: NOW })).rejects.toThrow(message);
  });

  it('sends the token only to the GitHub API over https', () => {
    expect(tokenMayGoTo('https://api.github.com/graphql')).toBe(true);
    expect(tokenMayGoTo('http://api.github.com/graphql', 'http://api.github.com')).toBe(false);
    expect(tokenMayGoTo('https://evil.example/graphql')).toBe(false);
    expect(tokenMayGoTo('http://127.0.0.1:9/graphql', 'http://127.0.0.1:9')).toBe(true);
  });
});
