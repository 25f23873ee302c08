// The now-playing title's scroll: it waits, scrolls at 12 px/s one device pixel a step, waits,
// fades out, jumps back, fades in, and goes again.

export const MARQUEE_WAIT_MS = 1400;
export const MARQUEE_SPEED = 12;
export const MARQUEE_HOLD_MS = 2000;
export const MARQUEE_FADE_MS = 450;
export const MARQUEE_BLANK_MS = 80;
export const MARQUEE_REST_MS = 1200;

/** The offset `elapsedMs` into a scroll, in whole device pixels, never past the overflow. */
export const marqueeOffset = (elapsedMs: number, overflow: number, dpr: number) =>
  Math.min(overflow, Math.round((elapsedMs / 1000) * MARQUEE_SPEED * dpr) / dpr);

/** One device pixel of movement. */
export const marqueeStepMs = (dpr: number) => 1000 / (MARQUEE_SPEED * dpr);

export interface MarqueeView {
  offset(px: number): void;
  opacity(value: number, fadeMs: number): void;
}

export interface MarqueeClock {
  now(): number;
  after(ms: number, fn: () => void): () => void;
  nextFrame(fn: () => void): () => void;
}

export const pageClock: MarqueeClock = {
  now: () => performance.now(),
  after: (ms, fn) => {
    const id = setTimeout(fn, ms);
    return () => clearTimeout(id);
  },
  nextFrame: (fn) => {
    const id = requestAnimationFrame(() => fn());
    return () => cancelAnimationFrame(id);
  },
};

export class Marquee {
  private cancel: (() => void) | null = null;
  private written = 0;

  constructor(
    private readonly view: MarqueeView,
    private readonly clock: MarqueeClock = pageClock,
  ) {}

  /** From the start: back at 0, fully shown; scrolling only when the text overflows. */
  start(overflow: number, dpr = 1): void {
    this.stop();
    this.write(0);
    this.view.opacity(1, 0);
    if (!(overflow > 0)) return;
    const d = dpr > 0 ? dpr : 1;
    this.wait(MARQUEE_WAIT_MS, () => this.scroll(overflow, d));
  }

  stop(): void {
    this.cancel?.();
    this.cancel = null;
  }

  private wait(ms: number, then: () => void) {
    this.cancel = this.clock.after(ms, then);
  }

  private write(px: number) {
    this.written = px;
    this.view.offset(px);
  }

  private scroll(overflow: number, dpr: number) {
    const begun = this.clock.now();
    const step = () => {
      this.cancel = this.clock.nextFrame(() => {
        const offset = marqueeOffset(this.clock.now() - begun, overflow, dpr);
        if (offset !== this.written) this.write(offset);
        if (offset >= overflow) this.wait(MARQUEE_HOLD_MS, () => this.rewind(overflow, dpr));
        else this.wait(marqueeStepMs(dpr), step);
      });
    };
    this.wait(marqueeStepMs(dpr), step);
  }

  private rewind(overflow: number, dpr: number) {
    this.view.opacity(0, MARQUEE_FADE_MS);
    this.wait(MARQUEE_FADE_MS, () => {
      this.write(0);
      this.wait(MARQUEE_BLANK_MS, () => {
        this.view.opacity(1, MARQUEE_FADE_MS);
        this.wait(MARQUEE_FADE_MS + MARQUEE_REST_MS, () => this.scroll(overflow, dpr));
      });
    });
  }
}
