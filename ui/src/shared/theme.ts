// Colours, type and motion every widget and the lintel share.
import type { Transition, Variants } from 'motion/react';

export const ThemeColors = {
  bg0: 'rgba(10,10,10,1)',
  bg1: 'rgba(18,18,18,1)',
  bg2: 'rgba(26,26,26,1)',
  bg3: 'rgba(36,36,36,1)',
  border: 'rgba(255,255,255,0.07)',
  borderHi: 'rgba(255,255,255,0.14)',
  t0: 'rgba(255,255,255,0.94)',
  t1: 'rgba(255,255,255,0.55)',
  t2: 'rgba(255,255,255,0.30)',
  t3: 'rgba(255,255,255,0.12)',
  green: '#3DDC84',
  blue: '#4A9EFF',
  purple: '#BF5AF2',
  amber: '#F5A623',
  red: '#FF5F57',
  teal: '#5AC8FA',
} as const;

export const ThemeFonts = {
  ui: "'Geist', system-ui, sans-serif",
  mono: "'Geist Mono', 'DM Mono', monospace",
  display: "'Bebas Neue', 'Impact', sans-serif",
} as const;

/** The clocks' face, the bundled dot-matrix font. */
export const DotMatrixFont = "'LED Dot-Matrix', 'Geist Mono', monospace";

export const ThemeTextSizes = {
  label: '7.5px',
  xs: '9px',
  sm: '10px',
  md: '11px',
  base: '13px',
  '2xl': '28px',
  '3xl': '36px',
} as const;

export const CardStyle = {
  borderRadius: '16px',
  innerRadius: '10px',
  pillRadius: '100px',
  padding: '12px 14px',
  border: `1px solid ${ThemeColors.border}`,
} as const;

const spring = (stiffness: number, damping: number, mass = 1): Transition => ({
  type: 'spring',
  stiffness,
  damping,
  mass,
});

export const springEnter = spring(620, 34, 0.65);
export const springGentle = spring(340, 32);
export const springBouncy = spring(700, 24, 0.55);
export const springPanel = spring(620, 28, 0.5);
export const springSettle = spring(560, 34, 0.6);

export const fadeRise: Variants = {
  initial: { opacity: 0, y: 8 },
  animate: { opacity: 1, y: 0, transition: springEnter },
  exit: { opacity: 0, y: -4, transition: { duration: 0.12 } },
};

export const staggerCells: Variants = {
  initial: {},
  animate: { transition: { delayChildren: 0.05, staggerChildren: 0.007 } },
};

export const popCell: Variants = {
  initial: { opacity: 0, scale: 0.3 },
  animate: { opacity: 1, scale: 1, transition: spring(600, 24, 0.6) },
};
