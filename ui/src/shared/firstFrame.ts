// What the lintel's first frame does not show waits until that frame is on screen.

/**
 * Runs `run` once, in a task after the page's next frame is drawn, or after `fallbackMs` at the
 * latest: a hidden page draws no frames, and what waits must run all the same. Returns the
 * cancel.
 */
export function afterFirstFrame(run: () => void, fallbackMs = 500): () => void {
  // A frame's callbacks run before it is drawn; a task queued from one runs after.
  let afterFrame: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    afterFrame = setTimeout(begin);
  });
  const fallback = setTimeout(begin, fallbackMs);
  function cancel() {
    cancelAnimationFrame(frame);
    clearTimeout(afterFrame);
    clearTimeout(fallback);
  }
  function begin() {
    cancel();
    run();
  }
  return cancel;
}
