// The liquid fill of the level display: a damped spring towards the level, with a wave edge.

export const HUD_W = 200;
export const HUD_H = 36;
const G = (2 * Math.PI) / HUD_H;
const CALM = 2.5;
const STIRRED = 6;
export const STIR_MS = 500;

export interface FillState {
  current: number;
  target: number;
  velocity: number;
  phase1: number;
  phase2: number;
  amplitude: number;
  targetAmplitude: number;
}

export const startFill = (level: number): FillState => ({
  current: level / 100,
  target: level / 100,
  velocity: 0,
  phase1: 0,
  phase2: Math.PI,
  amplitude: CALM,
  targetAmplitude: CALM,
});

/** A new level; true when the change is big enough to stir the surface. */
export function retarget(s: FillState, level: number): boolean {
  const target = level / 100;
  const stirred = Math.abs(target - s.target) > 0.005;
  s.target = target;
  if (stirred) s.targetAmplitude = STIRRED;
  return stirred;
}

export const calm = (s: FillState) => {
  s.targetAmplitude = CALM;
};

export function step(s: FillState): void {
  s.velocity = s.velocity * 0.72 + (s.target - s.current) * 0.12;
  s.current = Math.min(Math.max(s.current + s.velocity, 0), 1);
  s.amplitude += (s.targetAmplitude - s.amplitude) * 0.08;
  s.phase1 += 0.035;
  s.phase2 += 0.023;
}

/** Where the fill's right edge lies on row `y`. */
export function edgeX(s: FillState, y: number): number {
  const x =
    s.current * HUD_W +
    Math.sin(y * 2 * G + s.phase1) * s.amplitude +
    Math.sin(y * 3.5 * G + s.phase2) * s.amplitude * 0.5;
  return Math.min(x, 210);
}

export type HudKind = 'volume' | 'brightness';

export interface Palette {
  stops: [string, string, string, string];
  edge: string;
  tag: string;
}

export function palette(kind: HudKind, level: number): Palette {
  if (kind === 'volume') {
    return level > 80
      ? {
          stops: ['rgba(210,45,0,0.78)', 'rgba(255,85,0,0.68)', 'rgba(255,120,0,0.50)', 'rgba(255,155,20,0.22)'],
          edge: 'rgba(255,140,0,0.95)',
          tag: 'rgba(255,140,0,0.90)',
        }
      : {
          stops: ['rgba(190,80,0,0.72)', 'rgba(255,138,0,0.64)', 'rgba(255,175,0,0.46)', 'rgba(255,210,30,0.20)'],
          edge: 'rgba(255,185,0,0.92)',
          tag: 'rgba(255,185,0,0.90)',
        };
  }
  return level >= 90
    ? {
        stops: ['rgba(175,125,0,0.72)', 'rgba(228,182,0,0.64)', 'rgba(255,214,10,0.46)', 'rgba(255,235,80,0.20)'],
        edge: 'rgba(255,218,10,0.90)',
        tag: 'rgba(255,218,10,0.95)',
      }
    : {
        stops: ['rgba(10,85,195,0.72)', 'rgba(45,162,238,0.64)', 'rgba(90,208,255,0.46)', 'rgba(140,228,255,0.20)'],
        edge: 'rgba(100,215,255,0.92)',
        tag: 'rgba(100,215,255,0.90)',
      };
}

export function drawFill(ctx: CanvasRenderingContext2D, s: FillState, p: Palette): void {
  ctx.clearRect(0, 0, HUD_W, HUD_H);
  const edge: [number, number][] = [];
  for (let y = 0; y <= HUD_H; y++) edge.push([edgeX(s, y), y]);
  const width = Math.max(1, ...edge.map(([x]) => x));

  const outline = () => {
    ctx.beginPath();
    ctx.moveTo(0, 0);
    for (const [x, y] of edge) ctx.lineTo(Math.max(0, x), y);
    ctx.lineTo(0, HUD_H);
    ctx.closePath();
  };
  const fill = ctx.createLinearGradient(0, 0, width, 0);
  p.stops.forEach((colour, i) => fill.addColorStop([0, 0.35, 0.7, 1][i]!, colour));
  outline();
  ctx.fillStyle = fill;
  ctx.fill();
  const gloss = ctx.createLinearGradient(0, 0, 0, HUD_H);
  gloss.addColorStop(0, 'rgba(255,255,255,0.22)');
  gloss.addColorStop(0.3, 'rgba(255,255,255,0.08)');
  gloss.addColorStop(0.55, 'rgba(255,255,255,0)');
  gloss.addColorStop(1, 'rgba(0,0,0,0.12)');
  outline();
  ctx.fillStyle = gloss;
  ctx.fill();

  const line = (dx: number, colour: string, lineWidth: number, glow: number) => {
    ctx.beginPath();
    edge.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x + dx, y) : ctx.lineTo(x + dx, y)));
    ctx.strokeStyle = colour;
    ctx.lineWidth = lineWidth;
    ctx.shadowColor = colour;
    ctx.shadowBlur = glow;
    ctx.stroke();
    ctx.shadowBlur = 0;
  };
  line(0, p.edge, 2, 8);
  if (s.current > 0.04) line(-2.5, 'rgba(255,255,255,0.14)', 1.2, 0);
}
