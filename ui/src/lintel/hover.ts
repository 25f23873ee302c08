// When the lintel opens and closes under the pointer.
import type { ModuleId } from './modules';

export const HOVER_DELAY_MS = 300;

export interface HoverTarget {
  alertCurrent(): boolean;
  activeModule(): ModuleId | null;
  setExpanded(expanded: boolean): void;
  setActiveModule(module: ModuleId | null): void;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class HoverController {
  isHovered = false;
  /** The module the current hover opened. */
  hoverModule: ModuleId | null = null;
  private timer: unknown = null;

  constructor(
    private readonly target: HoverTarget,
    private readonly timers: Timers = realTimers,
  ) {}

  enter(): void {
    if (this.target.alertCurrent()) return;
    this.isHovered = true;
    this.cancel();
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      if (!this.isHovered) return;
      this.target.setExpanded(true);
      if (this.hoverModule === null) {
        const module = this.target.activeModule() ?? 'home';
        this.target.setActiveModule(module);
        this.hoverModule = module;
      }
    }, HOVER_DELAY_MS);
  }

  leave(): void {
    this.isHovered = false;
    this.cancel();
    this.collapse();
  }

  blur(): void {
    if (this.isHovered) return;
    this.cancel();
    this.collapse();
  }

  /** Closes the panel unless the pointer is on it; forgets the module. */
  collapse(): void {
    if (this.isHovered) return;
    this.target.setExpanded(false);
    this.target.setActiveModule(null);
    this.hoverModule = null;
  }

  dispose(): void {
    this.cancel();
  }

  private cancel(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}
