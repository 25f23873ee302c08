// The collapsed lintel's volume and brightness display.
import { Sun, Volume, Volume1, Volume2, VolumeX } from 'lucide-react';
import { useEffect, useRef } from 'react';

import { calm, drawFill, HUD_H, HUD_W, palette, retarget, startFill, step, STIR_MS, type HudKind } from './fill';

function SpeakerIcon({ level }: { level: number }) {
  const Icon = level > 75 ? Volume2 : level > 40 ? Volume1 : level > 2 ? Volume : VolumeX;
  return <Icon size={13} color="white" />;
}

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
    <div
      data-hud={kind}
      className="absolute overflow-hidden"
      style={{ inset: 4, background: 'rgba(7,7,9,0.97)', borderRadius: '0 0 10px 10px' }}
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
    </div>
  );
}
