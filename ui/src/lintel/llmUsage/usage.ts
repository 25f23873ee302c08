// The usage meter's rules of time and text.
import type { Provider, ProviderReading, WindowReading } from '../../stores/usage';

export const LIVE_MS = 900_000;
export const RECENT_ACTIVITY_MS = 1_800_000;

export type Status = 'never' | 'live' | 'stale';

export const PROVIDER_INFO: Record<Provider, { name: string; colour: string }> = {
  claude: { name: 'Claude Code', colour: '#DA7756' },
  codex: { name: 'Codex', colour: '#10A37F' },
};

export function status(reading: ProviderReading | undefined, now: number): Status {
  if (!reading) return 'never';
  return now - reading.lastUpdated <= LIVE_MS ? 'live' : 'stale';
}

/** The share used, 0 once the window has reset. */
export function effectivePercent(w: WindowReading | null | undefined, now: number): number {
  if (!w) return 0;
  if (w.resetsAt !== null && w.resetsAt * 1000 <= now) return 0;
  return Math.min(100, Math.max(0, w.usedPercentage));
}

export function hintApplies(reading: ProviderReading | undefined, lastActivity: number | null, now: number): boolean {
  return lastActivity !== null && now - lastActivity <= RECENT_ACTIVITY_MS && status(reading, now) !== 'live';
}

export function agoText(ms: number): string {
  const m = Math.max(0, Math.round(ms / 60_000));
  if (m < 60) return `${m}m ago`;
  const h = Math.round(m / 60);
  if (h < 48) return `${h}h ago`;
  return `${Math.round(h / 24)}d ago`;
}

export function syncMessage(
  provider: Provider,
  reading: ProviderReading | undefined,
  lastActivity: number | null,
  now: number,
): string | null {
  const s = status(reading, now);
  if (s === 'live') return null;
  const ago = reading ? agoText(now - reading.lastUpdated) : '';
  if (provider === 'codex') {
    return s === 'never'
      ? 'Run Codex CLI in a terminal to sync its usage.'
      : `Last synced ${ago} · run Codex in a terminal to refresh.`;
  }
  const hint = hintApplies(reading, lastActivity, now);
  if (s === 'never') {
    return hint
      ? "Claude Code is in VS Code's chat panel, which doesn't share usage. Turn on Use Terminal in its settings."
      : 'Usage comes from Claude Code in a terminal. Run `claude` in a terminal to sync, or turn on Use Terminal in VS Code.';
  }
  return hint ? `Synced ${ago}` : `Last synced ${ago} · run \`claude\` in a terminal to refresh.`;
}

export function resetText(resetsAt: number | null | undefined, now: number, locale?: string): string {
  if (resetsAt === null || resetsAt === undefined) return '';
  const r = resetsAt - now / 1000;
  if (r <= 0) return 'window reset';
  if (r < 72_000) {
    const m = Math.max(1, Math.round(r / 60));
    const h = Math.floor(m / 60);
    const rest = m % 60;
    return h > 0 ? `resets in ${h}h ${rest}m` : `resets in ${rest}m`;
  }
  const at = new Date(resetsAt * 1000);
  const weekday = new Intl.DateTimeFormat(locale, { weekday: 'short' }).format(at);
  const time = new Intl.DateTimeFormat(locale, { hour: 'numeric', minute: '2-digit' }).format(at);
  return `resets ${weekday} ${time}`;
}
