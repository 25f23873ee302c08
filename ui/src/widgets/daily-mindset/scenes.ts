// How each quotation is set: its lines and their type, the background, the decoration and the
// particles. The lines, read in order, are the quotation itself.

export type Face = 'display' | 'serif' | 'mono' | 'ui';

export interface Line {
  text: string;
  /** Relative size; 1 is the scene's base size. */
  size: number;
  weight?: number;
  face?: Face;
  /** Drawn in the accent. */
  accent?: boolean;
}

export type Decor = 'rings' | 'sun' | 'path' | 'grid' | 'bars' | 'wave' | 'orbit' | 'frame' | 'rays' | 'none';

export interface Particles {
  kind: 'dot' | 'star' | 'line';
  count: number;
  motion: 'drift' | 'twinkle' | 'travel';
}

export interface Composition {
  lines: Line[];
  gradient: boolean;
  decor: Decor;
  particles?: Particles;
  align: 'left' | 'center';
}

const L = (text: string, size: number, more: Omit<Line, 'text' | 'size'> = {}): Line => ({ text, size, ...more });

export const SCENES: Readonly<Record<string, Composition>> = {
  q01: { lines: [L('The unexamined', 0.9, { weight: 300 }), L('life', 1.6, { face: 'serif', accent: true }), L('is not worth living.', 0.9, { weight: 700 })], gradient: false, decor: 'rings', align: 'left' },
  q02: { lines: [L('A journey of a', 0.8), L('thousand miles', 1.3, { face: 'display', accent: true }), L('begins with a', 0.8), L('single step.', 1.1, { face: 'serif' })], gradient: true, decor: 'path', particles: { kind: 'dot', count: 12, motion: 'travel' }, align: 'left' },
  q03: { lines: [L('The best way out', 0.9, { weight: 300 }), L('is always', 0.9, { weight: 300 }), L('THROUGH.', 1.6, { face: 'display', accent: true })], gradient: true, decor: 'frame', align: 'center' },
  q04: { lines: [L('Well done', 1.2, { face: 'mono', accent: true }), L('is better than', 0.8, { face: 'mono', weight: 300 }), L('well said.', 1.2, { face: 'mono' })], gradient: false, decor: 'grid', particles: { kind: 'line', count: 10, motion: 'travel' }, align: 'left' },
  q05: { lines: [L('Hitch your wagon', 0.95, { weight: 600 }), L('to a', 0.8, { face: 'serif' }), L('star.', 1.7, { face: 'serif', accent: true })], gradient: true, decor: 'none', particles: { kind: 'star', count: 22, motion: 'twinkle' }, align: 'left' },
  q06: { lines: [L('Hope', 1.8, { face: 'serif', accent: true }), L('is the thing', 0.9), L('with feathers.', 0.9, { weight: 700 })], gradient: true, decor: 'wave', particles: { kind: 'dot', count: 14, motion: 'drift' }, align: 'left' },
  q07: { lines: [L('To strive,', 1, { weight: 800 }), L('to seek,', 1, { weight: 600 }), L('to find,', 1, { weight: 400 }), L('and not to yield.', 1.05, { face: 'display', accent: true })], gradient: false, decor: 'bars', align: 'left' },
  q08: { lines: [L('A thing of', 0.8, { weight: 300 }), L('beauty', 1.7, { face: 'serif', accent: true }), L('is a joy for ever.', 0.85)], gradient: true, decor: 'orbit', particles: { kind: 'star', count: 16, motion: 'twinkle' }, align: 'center' },
  q09: { lines: [L('Simplify,', 1.4, { face: 'mono', accent: true }), L('simplify.', 1.4, { face: 'mono', weight: 300 })], gradient: false, decor: 'none', align: 'left' },
  q10: { lines: [L('Nothing great', 1, { weight: 700 }), L('was ever achieved', 0.8, { weight: 300 }), L('without', 0.8, { weight: 300 }), L('enthusiasm.', 1.3, { face: 'display', accent: true })], gradient: true, decor: 'rays', particles: { kind: 'dot', count: 18, motion: 'drift' }, align: 'left' },
  q11: { lines: [L('The mind', 1.3, { face: 'serif', accent: true }), L('is its own', 0.9), L('place.', 1.3, { weight: 800 })], gradient: true, decor: 'rings', particles: { kind: 'dot', count: 8, motion: 'drift' }, align: 'left' },
  q12: { lines: [L('Knowing is', 0.9), L('not enough;', 0.9, { weight: 300 }), L('we must', 0.9), L('APPLY.', 1.5, { face: 'display', accent: true })], gradient: false, decor: 'grid', align: 'left' },
  q13: { lines: [L('Fortune', 1.4, { face: 'display' }), L('favours the', 0.8, { face: 'serif' }), L('BRAVE.', 1.6, { face: 'display', accent: true })], gradient: true, decor: 'sun', particles: { kind: 'line', count: 12, motion: 'travel' }, align: 'center' },
  q14: { lines: [L('I think,', 1.1, { face: 'mono' }), L('therefore', 0.8, { face: 'mono', weight: 300 }), L('I am.', 1.5, { face: 'mono', accent: true })], gradient: false, decor: 'frame', align: 'left' },
  q15: { lines: [L('Be not afraid of', 0.9, { weight: 300 }), L('greatness.', 1.6, { face: 'serif', accent: true })], gradient: true, decor: 'rays', particles: { kind: 'star', count: 12, motion: 'twinkle' }, align: 'left' },
  q16: { lines: [L('Whatever is worth doing', 0.8), L('at all', 0.8, { face: 'serif' }), L('is worth doing', 0.8), L('WELL.', 1.6, { face: 'display', accent: true })], gradient: false, decor: 'bars', align: 'left' },
  q17: { lines: [L('Hope springs', 1.3, { face: 'serif', accent: true }), L('eternal', 1.1, { weight: 800 }), L('in the human breast.', 0.8, { weight: 300 })], gradient: true, decor: 'wave', particles: { kind: 'dot', count: 20, motion: 'drift' }, align: 'left' },
  q18: { lines: [L('Energy', 1.7, { face: 'display', accent: true }), L('is Eternal', 0.9, { weight: 300 }), L('Delight.', 1.2, { face: 'serif' })], gradient: true, decor: 'sun', particles: { kind: 'line', count: 14, motion: 'travel' }, align: 'center' },
  q19: { lines: [L('I dwell in', 0.9, { weight: 300 }), L('Possibility.', 1.5, { face: 'serif', accent: true })], gradient: true, decor: 'orbit', particles: { kind: 'star', count: 10, motion: 'twinkle' }, align: 'left' },
  q20: { lines: [L('The only thing', 0.85), L('we have to fear is', 0.85, { weight: 300 }), L('fear', 1.6, { face: 'display', accent: true }), L('itself.', 1, { face: 'serif' })], gradient: false, decor: 'rings', align: 'left' },
};
