// Where the finance strip settles after a drag, and which wheel gestures step it.

export const SNAP_VELOCITY = 140;
export const WHEEL_MIN = 8;
export const WHEEL_GAP_MS = 340;

/** The card to settle on after a drag by `offset` px, let go at `velocity` px/s. */
export function snapTarget(index: number, offset: number, velocity: number, width: number, count: number): number {
  const threshold = Math.max(0.2 * width, 18);
  let target = index;
  if (velocity < -SNAP_VELOCITY || offset < -threshold) target = index + 1;
  else if (velocity > SNAP_VELOCITY || offset > threshold) target = index - 1;
  return Math.min(Math.max(target, 0), Math.max(count - 1, 0));
}

/** A sideways gesture steps one card (positive: the next); any other wheel movement is not ours. */
export function wheelDirection(dx: number, dy: number): -1 | 0 | 1 {
  if (Math.abs(dx) <= Math.abs(dy) || Math.abs(dx) < WHEEL_MIN) return 0;
  return dx > 0 ? 1 : -1;
}
