// "m:ss" with unpadded minutes that may pass 59.
export function timeText(ms: number): string {
  const s = Math.floor(Math.max(0, ms) / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** "-m:ss" of what is left, or "" without a length. */
export function remainingText(positionMs: number, durationMs: number): string {
  return durationMs > 0 ? `-${timeText(durationMs - positionMs)}` : '';
}
