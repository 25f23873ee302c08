// How much of a banner's time is left. The bar draws from it and the timer waits for it, so after
// a pause the two still end together.
export class TtlClock {
  private start: number;
  private pausedAt: number | null = null;

  constructor(
    readonly ttl: number,
    now: number,
  ) {
    this.start = now;
  }

  get paused(): boolean {
    return this.pausedAt !== null;
  }

  pause(now: number): void {
    this.pausedAt ??= now;
  }

  /** The paused time is added to the start, so it resumes where it stopped. */
  resume(now: number): void {
    if (this.pausedAt === null) return;
    this.start += now - this.pausedAt;
    this.pausedAt = null;
  }

  remaining(now: number): number {
    return Math.max(0, this.ttl - ((this.pausedAt ?? now) - this.start));
  }

  fraction(now: number): number {
    return this.ttl > 0 ? this.remaining(now) / this.ttl : 0;
  }
}
