// The collapsed lintel's volume and brightness display.
import { Sun } from 'lucide-react';
import { m } from 'motion/react';
import { useEffect, useRef } from 'react';

import { calm, drawFill, HUD_H, HUD_W, palette, retarget, startFill, step, STIR_MS, type HudKind } from './fill';

/** Waves above the speaker: one above 2, two above 40, three above 75. */
export const speakerWaves = (level: number) => (level > 75 ? 3 : level > 40 ? 2 : level > 2 ? 1 : 0);

// The icon set has no speaker with three waves; this one is drawn in its manner.
const WAVES = ['M15.5 9.5a3.5 3.5 0 0 1 0 5', 'M18.5 7a7 7 0 0 1 0 10', 'M21.5 4.5a10.5 10.5 0 0 1 0 15'];

function SpeakerIcon({ level }: { level: number }) {
  const waves = speakerWaves(level);
  return (
    <svg width={13} height={13} viewBox="0 0 24 24" fill="none" stroke="white" strokeWidth={2}
      strokeLinecap="round" strokeLinejoin="round" data-waves={waves} aria-hidden>
      <path d="M11 5 6 9H3v6h3l5 4z" />
      {WAVES.slice(0, waves).map((d) => <path key={d} d={d} />)}
    </svg>
  );
}

const HUD_SPRING = { type: 'spring', stiffness: 500, damping: 32, mass: 0.5 } as const;

/** The level display drawn inside the collapsed shape; it animates only while mounted. */
export function VolumeHud({ kind, level }: { kind: HudKind; level: number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const fill = useRef(startFill(level));
  const colours = useRef(palette(kind, level));
  colours.current = palette(kind, level);

  useEffect(() => {
    if (!retarget(fill.current, level)) return;
    const timer = setTimeout(() => calm(fill.current), STIR_MS);
    return () => clearTimeout(timer);
  }, [level]);

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    const scale = window.devicePixelRatio || 1;
    ctx.canvas.width = HUD_W * scale;
    ctx.canvas.height = HUD_H * scale;
    ctx.scale(scale, scale);
    let frame = requestAnimationFrame(function draw() {
      step(fill.current);
      drawFill(ctx, fill.current, colours.current);
      frame = requestAnimationFrame(draw);
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  const { tag } = colours.current;
  return (
    <m.div
      data-hud={kind}
      className="absolute overflow-hidden"
      style={{ inset: 4, background: 'rgba(7,7,9,0.97)', borderRadius: '0 0 10px 10px' }}
      initial={{ opacity: 0, scale: 0.94, filter: 'blur(3px)' }}
      animate={{ opacity: 1, scale: 1, filter: 'blur(0px)' }}
      exit={{ opacity: 0, scale: 0.96, filter: 'blur(2px)' }}
      transition={HUD_SPRING}
    >
      <canvas ref={canvas} className="absolute inset-0" style={{ width: HUD_W, height: HUD_H }} />
      <div className="absolute inset-0 flex items-center gap-2 px-3">
        {kind === 'volume' ? <SpeakerIcon level={level} /> : <Sun size={13} color="white" />}
        <span
          style={{
            fontFamily: "'Geist Mono', monospace",
            fontSize: 20,
            fontWeight: 200,
            color: '#fff',
            letterSpacing: '-0.04em',
          }}
        >
          {level}
        </span>
        <span
          style={{
            fontFamily: "'Geist Mono', monospace",
            fontSize: 8,
            fontWeight: 600,
            letterSpacing: '0.1em',
            color: tag,
          }}
        >
          {kind === 'volume' ? 'VOL' : 'BRI'}
        </span>
      </div>
    </m.div>
  );
}
