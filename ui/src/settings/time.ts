// The settings window's two ways of saying how long ago something was.
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'} ago`;

/** Rounded: the updates section's "Last checked". */
export function agoText(time: number, now: number): string {
  const seconds = Math.max(0, Math.round((now - time) / 1000));
  if (seconds < 60) return 'just now';
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return plural(minutes, 'minute');
  const hours = Math.round(minutes / 60);
  if (hours < 24) return plural(hours, 'hour');
  return plural(Math.round(hours / 24), 'day');
}

/** Floored and short: the integrations' sync and usage times. */
export function shortAgo(time: number, now: number): string {
  const minutes = Math.floor((now - time) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

/** The first two lines of release notes, without their markdown marks. */
export function notesSummary(notes: string | undefined): string {
  return (notes ?? '')
    .split(/\r?\n/)
    .map((line) => line.replace(/^[#>*\-\s]+/, '').trim())
    .filter(Boolean)
    .slice(0, 2)
    .join(' · ');
}
