// The now-playing title's colour, from the artwork's accent.

export const TITLE_START = 'rgba(255,255,255,0.85)';
/** An artwork without a readable accent. */
export const TITLE_FALLBACK = 'rgba(255,255,255,0.70)';

function channels(colour: string): { rgb: string; alpha: string | null } | null {
  const c = colour.trim();
  const hex = /^#([0-9a-f]{6})$/i.exec(c);
  if (hex) {
    const n = parseInt(hex[1]!, 16);
    return { rgb: `${(n >> 16) & 255},${(n >> 8) & 255},${n & 255}`, alpha: null };
  }
  const fn = /^rgba?\(\s*([^,]+),\s*([^,]+),\s*([^,)]+)(?:,\s*([^)]+))?\)$/i.exec(c);
  if (!fn) return null;
  return { rgb: `${fn[1]!.trim()},${fn[2]!.trim()},${fn[3]!.trim()}`, alpha: fn[4]?.trim() ?? null };
}

/** The colour with its alpha replaced (or added); unreadable colours come back unchanged. */
export function withAlpha(colour: string, alpha: number): string {
  const c = channels(colour);
  return c ? `rgba(${c.rgb},${alpha})` : colour;
}

/** A plain red-green-blue accent gains the alpha 1; one that has its own alpha keeps it. */
export function titleColour(accent: string | null): string {
  if (!accent) return TITLE_FALLBACK;
  const c = channels(accent);
  if (!c) return TITLE_FALLBACK;
  return c.alpha === null ? `rgba(${c.rgb},1)` : accent;
}

export const artistColour = (title: string) => withAlpha(title, 0.52);
