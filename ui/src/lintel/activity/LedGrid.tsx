// The pill's 3 × 3 grid, drawn straight into the cells' styles at about 30 frames a second; no
// React render per frame, and a style is written only when its text changes.
import { useEffect, useRef } from 'react';

import { ledCell } from './ledPatterns';

export const FRAME_MS = 1000 / 30;

export interface CellNodes {
  cell: { style: CSSStyleDeclaration | { opacity: string; backgroundColor: string } };
  glow: { style: CSSStyleDeclaration | { opacity: string; backgroundColor: string } };
}

interface Written {
  opacity: string;
  colour: string;
  glowOpacity: string;
  glowColour: string;
}

/** Paints one state's frames into nine cells, remembering what each style already says. */
export class LedPainter {
  private readonly written: Written[];

  constructor(private readonly nodes: readonly CellNodes[], private readonly state: string) {
    this.written = nodes.map(() => ({ opacity: '', colour: '', glowOpacity: '', glowColour: '' }));
  }

  paint(t: number) {
    this.nodes.forEach(({ cell, glow }, i) => {
      const { opacity, colour, glow: lit } = ledCell(this.state, i, t);
      const w = this.written[i]!;
      const text = opacity.toFixed(2);
      const glowText = lit ? (opacity * 0.65).toFixed(2) : '0.00';
      if (w.opacity !== text) cell.style.opacity = w.opacity = text;
      if (w.colour !== colour) cell.style.backgroundColor = w.colour = colour;
      if (w.glowOpacity !== glowText) glow.style.opacity = w.glowOpacity = glowText;
      if (glowText !== '0.00' && w.glowColour !== colour) glow.style.backgroundColor = w.glowColour = colour;
    });
  }
}

export interface FrameClock {
  now(): number;
  request(frame: (time: number) => void): number;
  cancel(id: number): void;
  reducedMotion(): boolean;
}

export const windowClock: FrameClock = {
  now: () => performance.now(),
  request: (frame) => requestAnimationFrame(frame),
  cancel: (id) => cancelAnimationFrame(id),
  reducedMotion: () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false,
};

/**
 * Runs the painter from now on; returns the stopper. Each frame is drawn on an animation frame
 * and the next asked for a thirtieth of a second later. Under reduced motion, one frame at 0.
 */
export function animate(painter: LedPainter, clock: FrameClock): () => void {
  painter.paint(0);
  if (clock.reducedMotion()) return () => {};
  const start = clock.now();
  let id: number | null = null;
  let wait: ReturnType<typeof setTimeout> | null = null;
  const frame = (time: number) => {
    id = null;
    painter.paint(time - start);
    wait = setTimeout(() => {
      wait = null;
      id = clock.request(frame);
    }, FRAME_MS);
  };
  wait = setTimeout(() => {
    wait = null;
    id = clock.request(frame);
  }, FRAME_MS);
  return () => {
    if (id !== null) clock.cancel(id);
    if (wait !== null) clearTimeout(wait);
  };
}

const CELL = 6;
const GAP = 2;

export function LedGrid({ gridState, clock = windowClock }: { gridState: string; clock?: FrameClock }) {
  const cells = useRef<(HTMLDivElement | null)[]>([]);
  const glows = useRef<(HTMLDivElement | null)[]>([]);
  useEffect(() => {
    const nodes = cells.current.map((cell, i) => ({ cell: cell!, glow: glows.current[i]! }));
    return animate(new LedPainter(nodes, gridState), clock);
  }, [gridState, clock]);
  return (
    <div
      data-led-grid
      className="relative grid shrink-0"
      style={{ width: 22, height: 22, gridTemplateColumns: `repeat(3, ${CELL}px)`, gap: GAP }}
    >
      {Array.from({ length: 9 }, (_, i) => (
        <div key={i} className="relative" style={{ width: CELL, height: CELL }}>
          <div
            ref={(n) => void (glows.current[i] = n)}
            className="absolute"
            style={{ inset: -3, borderRadius: 3, filter: 'blur(3px)', opacity: 0 }}
          />
          <div
            ref={(n) => void (cells.current[i] = n)}
            data-cell={i}
            className="absolute inset-0"
            style={{ borderRadius: 1.5, backgroundColor: '#64748b', opacity: 0.25 }}
          />
        </div>
      ))}
    </div>
  );
}
