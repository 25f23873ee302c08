// The price chart's geometry, its axis labels and the card's number texts, as pure functions.
import { hour12, MONTH_SHORT, time12, two, WEEKDAY_SHORT } from '../../shared/timeText';

export const CHART_W = 200;
export const CHART_H = 52;

export interface Point {
  x: number;
  y: number;
}

/** A timestamp (Unix seconds) as the range's axis shows it, in local time. */
export function axisLabel(unixSeconds: number, range: string): string {
  const d = new Date(unixSeconds * 1000);
  switch (range) {
    case '1d':
      return time12(d.getHours(), d.getMinutes());
    case '5d':
      return `${WEEKDAY_SHORT[d.getDay()]} ${hour12(d.getHours())}`;
    case '1mo':
    case '3mo':
      return `${MONTH_SHORT[d.getMonth()]} ${d.getDate()}`;
    case '1y':
      return `${MONTH_SHORT[d.getMonth()]} ${two(d.getFullYear() % 100)}`;
    default:
      return WEEKDAY_SHORT[d.getDay()]!;
  }
}

/** The values in the 200 × 52 box: 2 px of room above and below, a flat line at y 50. */
export function chartPoints(values: readonly number[]): Point[] {
  const n = values.length;
  if (n === 0) return [];
  const min = Math.min(...values);
  const max = Math.max(...values);
  const span = max - min || 1;
  return values.map((v, i) => ({
    x: n === 1 ? CHART_W / 2 : (i / (n - 1)) * CHART_W,
    y: 2 + (1 - (v - min) / span) * 48,
  }));
}

const f = (n: number) => n.toFixed(1);

/** Cubic segments whose control points both sit at the segment's horizontal middle. */
export function linePath(points: readonly Point[]): string {
  const [first, ...rest] = points;
  if (!first) return '';
  let d = `M${f(first.x)},${f(first.y)}`;
  let prev = first;
  for (const p of rest) {
    const mid = (prev.x + p.x) / 2;
    d += ` C${f(mid)},${f(prev.y)} ${f(mid)},${f(p.y)} ${f(p.x)},${f(p.y)}`;
    prev = p;
  }
  return d;
}

export const areaPath = (points: readonly Point[]) =>
  points.length ? `${linePath(points)} L${f(CHART_W)},${f(CHART_H)} L0.0,${f(CHART_H)} Z` : '';

/** Which points carry an axis label: all up to 5, else five spread over the range. */
export function labelIndices(n: number): number[] {
  if (n <= 5) return Array.from({ length: n }, (_, i) => i);
  return [0, 1, 2, 3, 4].map((k) => Math.round((k * (n - 1)) / 4));
}

/** The point whose x is nearest `x`, the first on a tie. */
export function nearestIndex(points: readonly Point[], x: number): number {
  let best = -1;
  let distance = Infinity;
  points.forEach((p, i) => {
    const d = Math.abs(p.x - x);
    if (d < distance) {
      best = i;
      distance = d;
    }
  });
  return best;
}

/** The tooltip's centre in the card, kept 28 px from either edge. */
export const tooltipCentre = (x: number, width: number) =>
  width <= 56 ? width / 2 : Math.min(width - 28, Math.max(28, x));

const finite = (n: number | null | undefined): n is number => typeof n === 'number' && Number.isFinite(n);

/** Rises take a "+"; a figure the core could not give reads "—", without a sign. */
export function signed(n: number | null | undefined, suffix = ''): string {
  if (!finite(n)) return '—';
  return `${n >= 0 ? '+' : ''}${n.toFixed(2)}${suffix}`;
}

/** A change of 0 or more rises, and so does one the core could not give. */
export const rises = (change: number | null | undefined) => !finite(change) || change >= 0;

const CURRENCY_SIGNS: Record<string, string> = {
  USD: '$',
  EUR: '€',
  GBP: '£',
  JPY: '¥',
  CNY: '¥',
  INR: '₹',
  KRW: '₩',
  CAD: 'CA$',
  AUD: 'A$',
  HKD: 'HK$',
};

/** What stands before a price: the currency's sign, its code, or nothing when none is known. */
export function pricePrefix(currency: string | null | undefined): string {
  if (!currency) return '';
  return CURRENCY_SIGNS[currency] ?? `${currency} `;
}
