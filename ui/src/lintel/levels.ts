// Volume and brightness: polled to show changes made elsewhere, steered by the wheel.
import type { Call } from '../bridge';
import type { Timers } from './hover';

export interface LevelDisplays {
  showVolume(percent: number): void;
  showBrightness(percent: number): void;
}

export const VOLUME_POLL_MS = 500;
export const BRIGHTNESS_POLL_MS = 2000;
const NO_BRIGHTNESS = 'no brightness support';

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

/**
 * The wheel's movement, negative upwards. WebKitGTK turns Shift+wheel into a horizontal scroll,
 * so with Shift down a sideways delta counts as well.
 */
export function wheelDelta(e: Pick<WheelEvent, 'deltaX' | 'deltaY' | 'shiftKey'>): number {
  return e.deltaY !== 0 || !e.shiftKey ? e.deltaY : e.deltaX;
}

export class LevelControl {
  /** Last known volume, 0 to 1. */
  volume: number | null = null;
  /** Last known brightness, 0 to 100. */
  brightness: number | null = null;
  /** Set once the machine said it has no brightness control; nothing asks again. */
  noBrightness = false;
  private volumeTimer: unknown = null;
  private brightnessTimer: unknown = null;
  private stopped = true;

  constructor(
    private readonly call: Call,
    private readonly displays: LevelDisplays,
    private readonly timers: Timers & {
      setInterval(fn: () => void, ms: number): unknown;
      clearInterval(handle: unknown): void;
    },
  ) {}

  start(): void {
    this.stopped = false;
    this.call('get_audio_info').then(
      (info) => {
        const volume = volumeOf(info);
        if (volume !== null && this.volume === null) this.volume = volume;
      },
      () => {},
    );
    this.volumeTimer = this.timers.setInterval(() => this.pollVolume(), VOLUME_POLL_MS);
    this.pollBrightness();
  }

  stop(): void {
    this.stopped = true;
    if (this.volumeTimer !== null) this.timers.clearInterval(this.volumeTimer);
    if (this.brightnessTimer !== null) this.timers.clearTimeout(this.brightnessTimer);
    this.volumeTimer = this.brightnessTimer = null;
  }

  /** One wheel step over the collapsed lintel; `up` scrolls up. */
  wheel(up: boolean, shift: boolean): void {
    if (shift) {
      // A display for a change that cannot happen would lie.
      if (this.noBrightness) return;
      const level = clamp((this.brightness ?? 50) + (up ? 5 : -5), 0, 100);
      this.brightness = level;
      this.displays.showBrightness(level);
      this.call('set_brightness', { level }).catch((err: unknown) =>
        console.error('set_brightness failed:', err),
      );
      return;
    }
    // Kept to whole percents, so that steps do not drift (0.4 + 0.05 is not 0.45).
    const level = Math.round(clamp((this.volume ?? 0.5) + (up ? 0.05 : -0.05), 0, 1) * 100) / 100;
    this.volume = level;
    this.displays.showVolume(Math.round(level * 100));
    this.call('set_volume', { level }).catch((err: unknown) =>
      console.error('set_volume failed:', err),
    );
  }

  private pollVolume(): void {
    this.call('get_audio_info').then(
      (info) => {
        const volume = volumeOf(info);
        if (volume === null) return;
        const last = this.volume;
        this.volume = volume;
        if (last !== null && Math.abs(Math.round(volume * 100) - Math.round(last * 100)) >= 1) {
          this.displays.showVolume(Math.round(volume * 100));
        }
      },
      () => {},
    );
  }

  private pollBrightness(): void {
    if (this.stopped || this.noBrightness) return;
    const next = () => {
      if (!this.stopped) {
        this.brightnessTimer = this.timers.setTimeout(() => this.pollBrightness(), BRIGHTNESS_POLL_MS);
      }
    };
    this.call('get_brightness').then(
      (value) => {
        if (typeof value === 'number' && Number.isFinite(value)) {
          const level = clamp(Math.round(value), 0, 100);
          const last = this.brightness;
          this.brightness = level;
          if (last !== null && Math.abs(level - last) >= 1) this.displays.showBrightness(level);
        }
        next();
      },
      (err: unknown) => {
        if (errorText(err).includes(NO_BRIGHTNESS)) {
          this.noBrightness = true;
          this.brightness ??= 50;
          return;
        }
        this.brightness ??= 50;
        next();
      },
    );
  }
}

function volumeOf(info: unknown): number | null {
  if (typeof info !== 'object' || info === null) return null;
  const volume = (info as { volume?: unknown }).volume;
  return typeof volume === 'number' && Number.isFinite(volume) ? clamp(volume, 0, 1) : null;
}
