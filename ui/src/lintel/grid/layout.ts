// The widget page's slot widths: where they start, how a divider drag moves them, their pixels.
import type { SlotConfig } from '../../stores/widgetPages';

export const DIVIDER_PX = 7;
/** The least share of the page either slot beside a dragged divider keeps. */
export const MIN_SHARE = 0.1;

export const evenWidths = (n: number) => Array.from({ length: n }, () => 1 / n);

/**
 * The stored widths, or equal ones when what is stored does not fit the page: another count of
 * slots, a width that is not a positive number, or a sum far from the whole page.
 */
export function initialWidths(config: SlotConfig): number[] {
  const n = Math.max(1, config.slotCount);
  const stored = config.slotWidths;
  if (
    !stored ||
    stored.length !== n ||
    !stored.every((w) => Number.isFinite(w) && w > 0) ||
    Math.abs(stored.reduce((sum, w) => sum + w, 0) - 1) > 0.01
  ) {
    return evenWidths(n);
  }
  return [...stored];
}

/**
 * Moves the divider after slot `k` by `d` (a share of the page): the pair beside it trades
 * width, neither falls below 0.1, their sum stays, the other slots keep theirs.
 */
export function dragDivider(widths: readonly number[], k: number, d: number): number[] {
  const out = [...widths];
  if (k < 0 || k + 1 >= out.length) return out;
  let left = out[k]! + d;
  let right = out[k + 1]! - d;
  if (left < MIN_SHARE) {
    right -= MIN_SHARE - left;
    left = MIN_SHARE;
  }
  if (right < MIN_SHARE) {
    left -= MIN_SHARE - right;
    right = MIN_SHARE;
  }
  out[k] = left;
  out[k + 1] = right;
  return out;
}

/** Each slot's width in pixels on a page `pageWidth` wide; a slot without a share takes 1/n. */
export function slotPx(widths: readonly number[], n: number, pageWidth: number): number[] {
  if (n <= 1) return [pageWidth];
  const room = Math.max(0, pageWidth - DIVIDER_PX * (n - 1));
  return Array.from({ length: n }, (_, k) => (widths[k] ?? 1 / n) * room);
}

/** A later page comes up from below, an earlier one down from above. */
export const pageDirection = (previous: number, next: number): 1 | -1 => (next > previous ? 1 : -1);
