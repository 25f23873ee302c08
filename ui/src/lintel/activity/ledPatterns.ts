// What each of the grid's nine cells shows at time t (ms since its state began), per state.

export interface Cell {
  opacity: number;
  colour: string;
  glow: boolean;
}

/** Modulo into 0 … m, also for negative a (JavaScript's % keeps the sign). */
export const mod = (a: number, m: number) => ((a % m) + m) % m;
const smooth = (c: number) => c * c * (3 - 2 * c);

const RING = [0, 1, 2, 5, 8, 7, 6, 3];
const ringPos = (i: number) => RING.indexOf(i);
const ringDist = (a: number, b: number) => {
  const d = mod(Math.abs(a - b), 8);
  return Math.min(d, 8 - d);
};
const u32 = (n: number) => mod(n, 2 ** 32) / 2 ** 32;
const X_CELLS = new Set([0, 2, 4, 6, 8]);

const cell = (opacity: number, colour: string, glow: boolean): Cell => ({ opacity, colour, glow });

export function ledCell(state: string, i: number, t: number): Cell {
  const row = Math.floor(i / 3);
  const col = i % 3;
  const D = Math.hypot(col - 1, row - 1);
  const Dn = D / Math.SQRT2;
  const centre = i === 4;
  switch (state) {
    case 'thinking': {
      if (centre) return cell(0.45 + 0.3 * Math.sin(t * 0.0015), '#a78bfa', false);
      const l = ringDist(ringPos(i), mod(t * 0.0035, 8));
      const opacity = l < 2.5 ? 0.07 + 0.88 * (1 - l / 2.5) ** 1.8 : 0.07;
      return cell(opacity, l < 0.8 ? '#c4b5fd' : l < 1.5 ? '#818cf8' : '#6366f1', l < 0.8);
    }
    case 'read': {
      const a = mod(t * 0.0018, 4);
      const o = a < 2 ? a : 4 - a;
      const d = smooth(Math.max(0, 1 - 1.35 * Math.abs(row - o)));
      return cell(Math.max(0.06, 0.92 * d), d > 0.7 ? '#bae6fd' : '#22d3ee', d > 0.75);
    }
    case 'write': {
      const a = row + col;
      const l = Math.abs(a - mod(t * 0.003, 5));
      const c = Math.min(l, Math.abs(l - 5));
      const d = c < 1.1 ? 1 - c / 1.1 : 0;
      const opacity = d > 0.08 ? 0.12 + 0.83 * d : Math.max(0.05, 0.1 + 0.08 * Math.sin(t * 0.001 + 0.7 * a));
      return cell(opacity, d > 0.5 ? '#fde68a' : '#f59e0b', d > 0.65);
    }
    case 'bash': {
      const a = u32(i * 1664525 + 1013904223);
      const o = u32(i * 22695477 + 1);
      const P = 600 + 400 * a;
      const d = mod(t + o * P, P) / P;
      const g = d < 0.55 ? Math.sin((Math.PI * d) / 0.55) : 0;
      return cell(Math.min(1, 0.06 + 0.82 * g), g > 0.6 ? '#fdba74' : '#f97316', g > 0.65);
    }
    case 'idle': {
      const o = (Math.sin(t * 0.0019) + 1) / 2;
      const l = o * (1 - 0.55 * Dn);
      return cell(0.1 + 0.75 * l, l > 0.5 ? '#ffffff' : '#cbd5e1', centre && o > 0.6);
    }
    case 'permission': {
      const c = mod(t - 35 * D, 2000);
      let g = 0;
      for (const beat of [100, 330, 560]) {
        const m = Math.abs(c - beat);
        if (m < 160) g = Math.max(g, Math.sin(Math.PI * (1 - m / 160)));
      }
      return cell(Math.max(0.06, 0.9 * g), g > 0.5 ? '#93c5fd' : '#3b82f6', g > 0.6);
    }
    case 'done': {
      const g = mod(t, 2200) / 2200;
      if (g < 0.35) {
        const x = g / 0.35;
        return cell(Dn >= 1 - x ? 0.1 + 0.85 * x : 0.05, '#4ade80', false);
      }
      if (g < 0.52) {
        const x = (g - 0.35) / 0.17;
        const m = x < 0.5 ? 2 * x : 2 * (1 - x);
        return cell(0.15 + 0.82 * m, centre ? '#ffffff' : '#86efac', m > 0.35);
      }
      if (g < 0.78) {
        const lit = Dn < 1.25 * ((g - 0.52) / 0.26);
        return cell(lit ? 0.12 + 0.55 * (1 - Dn) : 0.05, '#22c55e', lit && D < 0.3);
      }
      return cell(0.12 + 0.25 * (1 - (g - 0.78) / 0.22), '#22c55e', false);
    }
    case 'reasoning': {
      if (centre) return cell(0.5 + 0.18 * Math.sin(t * 0.002), '#f5d0fe', true);
      const a = u32(i * 2654435761);
      const l = Math.max(0, Math.sin(t * 0.0021 + 2 * Math.PI * a)) ** 3;
      return cell(0.07 + 0.86 * l, l > 0.6 ? '#f5d0fe' : '#d946ef', l > 0.7);
    }
    case 'scan': {
      if (centre) return cell(0.45, '#99f6e4', false);
      const a = Math.atan2(row - 1, col - 1);
      const l = mod(mod(t * 0.0042, 2 * Math.PI) - (a + Math.PI), 2 * Math.PI);
      const c = l < 1.7 ? (1 - l / 1.7) ** 1.5 : 0;
      return cell(0.06 + 0.9 * c, c > 0.6 ? '#99f6e4' : '#14b8a6', c > 0.72);
    }
    case 'web': {
      const o = mod(t * 0.0026 + [0, 1.35, 2.7][row]!, 4) - 0.5;
      const l = Math.abs(col - o);
      const c = l < 1 ? (1 - l) ** 2 : 0;
      return cell(0.06 + 0.88 * c, c > 0.55 ? '#c7d2fe' : '#6366f1', c > 0.65);
    }
    case 'agent': {
      const a = mod(t * 0.003, 8);
      if (centre) {
        const d = Math.max(0, Math.cos((Math.PI * a) / 2)) ** 4;
        return cell(0.2 + 0.75 * d, d > 0.5 ? '#ffe4e6' : '#f43f5e', d > 0.6);
      }
      const p = ringPos(i);
      const l = Math.min(ringDist(p, a), ringDist(p, mod(8 - a, 8)));
      const c = l < 1.6 ? (1 - l / 1.6) ** 1.6 : 0;
      return cell(0.06 + 0.88 * c, c > 0.6 ? '#fecdd3' : '#f43f5e', c > 0.7);
    }
    case 'compact': {
      const o = 1 - mod(t, 1500) / 1500;
      const l = Math.exp(-((Dn - o) ** 2) / 0.05);
      return cell(0.06 + 0.86 * l, l > 0.6 ? '#f8fafc' : '#94a3b8', l > 0.75);
    }
    case 'error': {
      const a = mod(t, 1600);
      const on = a < 120 || (a > 220 && a < 340);
      const x = X_CELLS.has(i);
      if (on) return x ? cell(0.95, '#fecaca', true) : cell(0.3, '#ef4444', false);
      return cell(x ? 0.32 : 0.06, '#ef4444', false);
    }
    default:
      return cell(0.25, '#64748b', false);
  }
}

export const STATE_COLOURS: Partial<Record<string, string>> = {
  reasoning: '#f0abfc',
  thinking: '#c4b5fd',
  read: '#7dd3fc',
  scan: '#5eead4',
  write: '#fde68a',
  bash: '#fdba74',
  web: '#a5b4fc',
  agent: '#fda4af',
  compact: '#e2e8f0',
  error: '#fca5a5',
  idle: '#f1f5f9',
  done: '#86efac',
  permission: '#93c5fd',
};

export const stateColour = (state: string) => (Object.hasOwn(STATE_COLOURS, state) ? STATE_COLOURS[state]! : '#94a3b8');
