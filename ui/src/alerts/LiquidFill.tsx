// A shape filled from below to a level, with three wave bands swaying on the surface.
import { m, useReducedMotion } from 'motion/react';
import { useEffect, useId, useRef, type ReactNode } from 'react';

import { withAlpha } from './colour';

export const EASE_OUT = [0.22, 1, 0.36, 1] as const;
export const WAVE_PERIODS = [2.4, 3.1, 3.8] as const;
const DEFAULT_WAVES = ['rgba(255,255,255,0.30)', 'rgba(255,255,255,0.18)', 'rgba(255,255,255,0.45)'] as const;

export interface LiquidFillProps {
  width: number;
  height: number;
  /** The outline, one path in the picture's own coordinates. */
  shape: string;
  /** The shape's top and bottom edge: the surface lies between them by the level. */
  top: number;
  bottom: number;
  /** 0 to 1. */
  level: number;
  colour: string;
  waveColours?: readonly [string, string, string];
  waves?: boolean;
  /** Faster waves for a fuller shape: the periods are divided by it. */
  speed?: number;
  pulse?: boolean;
  outlineColour?: string;
  outlineWidth?: number;
  /** The first rise from empty. */
  rise?: { duration: number; delay: number };
  /** Drawn over the fill, in the same coordinates (pins, a cap). */
  children?: ReactNode;
  className?: string;
  style?: React.CSSProperties;
}

/** A band `thickness` high whose top edge is a wave round y = 0. */
function wavePath(from: number, to: number, wavelength: number, amplitude: number, thickness: number): string {
  const half = wavelength / 2;
  let d = `M${from} 0`;
  for (let x = from, up = true; x < to; x += half, up = !up) {
    d += ` q${half / 2} ${up ? -amplitude : amplitude} ${half} 0`;
  }
  return `${d} V${thickness} H${from} Z`;
}

export const surfaceY = (top: number, bottom: number, level: number) =>
  top + (bottom - top) * (1 - Math.min(1, Math.max(0, level)));

export function LiquidFill({
  width, height, shape, top, bottom, level, colour, waveColours = DEFAULT_WAVES, waves = true, speed = 1,
  pulse = false, outlineColour, outlineWidth = 1.6, rise = { duration: 2, delay: 0.35 }, children, className, style,
}: LiquidFillProps) {
  const clip = useId();
  const reduced = useReducedMotion() ?? false;
  const first = useRef(true);
  useEffect(() => {
    first.current = false;
  }, []);
  const surface = surfaceY(top, bottom, level);
  const wavelength = Math.max(12, width / 2);
  const transition = reduced
    ? { duration: 0 }
    : first.current
      ? { duration: rise.duration, delay: rise.delay, ease: EASE_OUT }
      : { duration: 0.6, ease: EASE_OUT };
  return (
    <m.svg
      width={width}
      height={height}
      viewBox={`0 0 ${width} ${height}`}
      className={className}
      style={style}
      data-liquid
      data-level={Math.min(1, Math.max(0, level)).toFixed(2)}
      animate={pulse && !reduced ? { opacity: [1, 0.55, 1] } : { opacity: 1 }}
      transition={pulse && !reduced ? { duration: 1.2, repeat: Infinity, ease: 'easeInOut' } : { duration: 0 }}
    >
      <defs>
        <clipPath id={clip}>
          <path d={shape} />
        </clipPath>
      </defs>
      <g clipPath={`url(#${clip})`}>
        <m.g
          data-surface={surface.toFixed(2)}
          initial={reduced ? false : { y: bottom + 4 }}
          animate={{ y: surface }}
          transition={transition}
        >
          <rect x={0} y={0} width={width} height={height + 8} fill={colour} />
          {waves &&
            WAVE_PERIODS.map((period, i) => (
              <g key={period} transform={`translate(0 ${i * 1.2 - 1})`}>
              <m.path
                data-wave={period}
                d={wavePath(-wavelength, width + wavelength, wavelength, 2 + i * 0.6, 4 + i * 1.5)}
                fill={waveColours[i]}
                animate={reduced ? { x: 0 } : { x: [-wavelength / 4, wavelength / 4] }}
                transition={
                  reduced
                    ? { duration: 0 }
                    : { duration: period / speed / 2, repeat: Infinity, repeatType: 'mirror', ease: 'easeInOut' }
                }
              />
              </g>
            ))}
        </m.g>
      </g>
      <path
        d={shape}
        fill="none"
        stroke={outlineColour ?? withAlpha(colour, 0.22)}
        strokeWidth={outlineWidth}
        strokeLinejoin="round"
      />
      {children}
    </m.svg>
  );
}
