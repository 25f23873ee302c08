// A GitHub user's recent contributions: fetched through the GraphQL interface when signed in,
// else from the public contributions service; cut into the heat map's columns.
import { SERVICES } from '../../shared/services';

export interface ContributionDay {
  date: string;
  count: number;
}

export interface ContributionSummary {
  /** The user the summary is of. */
  login: string;
  totalContributions: number;
  weeks: ContributionDay[][];
  streak: number;
  todayCount: number;
}

export const COLUMNS = 16;
export const DAYS = COLUMNS * 7;
export const FRESH_MS = 10 * 60_000;
export const TIMEOUT_MS = 15_000;

const QUERY = `query($login: String!) {
  user(login: $login) {
    contributionsCollection {
      contributionCalendar {
        totalContributions
        weeks { contributionDays { contributionCount date } }
      }
    }
  }
}`;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The local calendar date of `now` as "YYYY-MM-DD". */
export function localDateKey(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** The token travels only to the build's GitHub API, over https (or a test build's loopback). */
export function tokenMayGoTo(url: string, api = SERVICES.githubApi): boolean {
  try {
    const target = new URL(url);
    const home = new URL(api);
    return target.origin === home.origin && (target.protocol === 'https:' || /^127\.0\.0\.1$/.test(target.hostname));
  } catch {
    return false;
  }
}

interface Fetched {
  days: ContributionDay[];
  total: number;
}

async function graphql(login: string, token: string, f: typeof fetch, signal: AbortSignal): Promise<Fetched> {
  const url = `${SERVICES.githubApi}/graphql`;
  if (!tokenMayGoTo(url)) throw new Error('Failed to load');
  const response = await f(url, {
    method: 'POST',
    headers: { Authorization: `bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ query: QUERY, variables: { login } }),
    signal,
  });
  if (!response.ok) throw new Error(`GitHub API ${response.status}`);
  const body: unknown = await response.json();
  if (!isRecord(body)) throw new Error('Failed to load');
  if (Array.isArray(body.errors) && body.errors.length > 0) {
    const first: unknown = body.errors[0];
    const message = isRecord(first) && typeof first.message === 'string' && first.message ? first.message : 'GraphQL error';
    throw new Error(message);
  }
  const calendar = (body.data as any)?.user?.contributionsCollection?.contributionCalendar;
  if (!isRecord(calendar) || !Array.isArray(calendar.weeks)) throw new Error('Failed to load');
  const days: ContributionDay[] = [];
  for (const week of calendar.weeks) {
    for (const day of isRecord(week) && Array.isArray(week.contributionDays) ? week.contributionDays : []) {
      if (isRecord(day) && typeof day.date === 'string' && typeof day.contributionCount === 'number') {
        days.push({ date: day.date, count: day.contributionCount });
      }
    }
  }
  const total = typeof calendar.totalContributions === 'number' ? calendar.totalContributions : 0;
  return { days, total };
}

async function publicService(login: string, f: typeof fetch, signal: AbortSignal): Promise<Fetched> {
  const response = await f(`${SERVICES.githubContributions}/v4/${encodeURIComponent(login)}?y=last`, {
    headers: { Accept: 'application/json' },
    signal,
  });
  if (!response.ok) throw new Error(`API ${response.status} — connect GitHub in settings`);
  const body: unknown = await response.json();
  const list = isRecord(body) && Array.isArray(body.contributions) ? body.contributions : [];
  const days = list
    .filter((d): d is Record<string, unknown> => isRecord(d) && typeof d.date === 'string' && typeof d.count === 'number')
    .map((d) => ({ date: d.date as string, count: d.count as number }));
  return { days, total: days.reduce((sum, d) => sum + d.count, 0) };
}

/** Days in date order, none after today, none unreadable. */
export function cleanDays(days: ContributionDay[], today: string): ContributionDay[] {
  return days.filter((d) => DATE.test(d.date) && d.date <= today).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

/** The summary of a list of days in date order. */
export function summarise(login: string, days: ContributionDay[], total: number): ContributionSummary {
  const last = days.slice(-DAYS);
  const weeks: ContributionDay[][] = [];
  for (let i = 0; i < last.length; i += 7) weeks.push(last.slice(i, i + 7));
  let streak = 0;
  for (let i = days.length - 1; i >= 0 && days[i]!.count > 0; i--) streak++;
  return { login, totalContributions: total, weeks, streak, todayCount: days.at(-1)?.count ?? 0 };
}

export interface FetchOptions {
  fetch?: typeof fetch;
  now?: () => Date;
  timeoutMs?: number;
}

/** Fetches and summarises; throws an Error whose message the view shows. */
export async function fetchContributions(login: string, token: string, options: FetchOptions = {}): Promise<ContributionSummary> {
  const f = options.fetch ?? fetch;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), options.timeoutMs ?? TIMEOUT_MS);
  try {
    const { days, total } = token ? await graphql(login, token, f, controller.signal) : await publicService(login, f, controller.signal);
    return summarise(login, cleanDays(days, localDateKey((options.now ?? (() => new Date()))())), total);
  } catch (err) {
    if (controller.signal.aborted) throw new Error('Timed out');
    throw err instanceof Error && err.message && !(err instanceof SyntaxError) ? err : new Error('Failed to load');
  } finally {
    clearTimeout(timer);
  }
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** One label per column: its first day's month where that month starts, else "". */
export function monthLabels(weeks: ContributionDay[][]): string[] {
  let previous = '';
  return weeks.map((week, i) => {
    const month = week[0]?.date.slice(5, 7) ?? '';
    const label = i === 0 || month !== previous ? (MONTHS[Number(month) - 1] ?? '') : '';
    previous = month;
    return label;
  });
}

export const cellSize = (gridWidth: number | null) =>
  gridWidth === null ? 11 : Math.max(6, Math.min(11, Math.floor((gridWidth - 30) / 16)));

export const GREEN = '#39D353';

export function cellLook(count: number): { background: string; glow: string } {
  const green = (a: number) => `rgba(57,211,83,${a})`;
  if (count <= 0) return { background: 'rgba(255,255,255,0.055)', glow: 'none' };
  if (count <= 2) return { background: green(0.18), glow: 'none' };
  if (count <= 5) return { background: green(0.46), glow: 'none' };
  if (count <= 10) return { background: green(0.76), glow: `0 0 5px ${green(0.4)}` };
  return { background: GREEN, glow: `0 0 8px ${green(0.7)}` };
}
