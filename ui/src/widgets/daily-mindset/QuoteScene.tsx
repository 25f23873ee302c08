// One quotation's scene: its lines slide in one after another over its decoration and particles,
// and the author follows last.
import { m } from 'motion/react';
import type { CSSProperties } from 'react';

import { ThemeFonts } from '../../shared/theme';
import type { Quote } from './quotes';
import { SCENES, type Decor, type Face, type Particles } from './scenes';
import './mindset.css';

const FACES: Record<Face, string> = {
  display: ThemeFonts.display,
  serif: "Georgia, 'Palatino Linotype', serif",
  mono: ThemeFonts.mono,
  ui: ThemeFonts.ui,
};

const vars = (v: Record<string, string>) => v as CSSProperties;
const seeded = (n: number, seed: number) =>
  Array.from({ length: n }, (_, i) => {
    const x = Math.sin((i + 1) * 91.7 + seed * 37.1) * 24634.6345;
    return x - Math.floor(x);
  });

function Decoration({ decor, accent }: { decor: Decor; accent: string }) {
  const stroke = { fill: 'none', stroke: accent, strokeOpacity: 0.35, strokeWidth: 1 };
  switch (decor) {
    case 'rings':
      return (
        <svg className="absolute" style={{ right: '-12%', top: '-20%', width: '60%' }} viewBox="0 0 100 100">
          {[44, 34, 24].map((r) => <circle key={r} className="qs-breathe" cx="50" cy="50" r={r} {...stroke} />)}
        </svg>
      );
    case 'sun':
      return (
        <svg className="absolute" style={{ left: '50%', top: '55%', width: '80%', transform: 'translate(-50%, 0)' }} viewBox="0 0 100 50">
          <circle className="qs-breathe" cx="50" cy="50" r="40" fill={accent} fillOpacity="0.14" />
        </svg>
      );
    case 'path':
      return (
        <svg className="absolute inset-x-0 bottom-0" style={{ width: '100%', height: '40%' }} viewBox="0 0 200 40" preserveAspectRatio="none">
          <path d="M0 38 Q50 10 100 26 T200 8" {...stroke} strokeDasharray="3 4" />
        </svg>
      );
    case 'grid':
      return (
        <svg className="absolute inset-0 h-full w-full" viewBox="0 0 200 100" preserveAspectRatio="none">
          {Array.from({ length: 9 }, (_, i) => <line key={`v${i}`} x1={i * 25} y1="0" x2={i * 25} y2="100" stroke={accent} strokeOpacity="0.07" />)}
          {Array.from({ length: 5 }, (_, i) => <line key={`h${i}`} x1="0" y1={i * 25} x2="200" y2={i * 25} stroke={accent} strokeOpacity="0.07" />)}
        </svg>
      );
    case 'bars':
      return (
        <div className="absolute flex items-end" style={{ right: 14, bottom: 14, gap: 3, height: '40%' }}>
          {[0.3, 0.55, 0.8, 1].map((h, i) => (
            <div key={i} className="qs-breathe" style={{ width: 4, height: `${h * 100}%`, background: accent, opacity: 0.4, borderRadius: 2, animationDelay: `${i * 0.4}s` }} />
          ))}
        </div>
      );
    case 'wave':
      return (
        <svg className="absolute inset-x-0 bottom-0" style={{ width: '100%', height: '35%' }} viewBox="0 0 200 40" preserveAspectRatio="none">
          <path d="M0 20 Q25 5 50 20 T100 20 T150 20 T200 20 V40 H0 Z" fill={accent} fillOpacity="0.1" />
        </svg>
      );
    case 'orbit':
      return (
        <svg className="absolute" style={{ right: '-8%', top: '-10%', width: '55%' }} viewBox="0 0 100 100">
          <g className="qs-turn">
            <ellipse cx="50" cy="50" rx="44" ry="18" {...stroke} />
            <circle cx="94" cy="50" r="2.5" fill={accent} />
          </g>
        </svg>
      );
    case 'frame':
      return <div className="absolute" style={{ inset: 10, border: `1px solid ${accent}`, opacity: 0.22, borderRadius: 6 }} />;
    case 'rays':
      return (
        <svg className="absolute" style={{ right: '-20%', bottom: '-40%', width: '70%' }} viewBox="-50 -50 100 100">
          <g className="qs-turn">
            {Array.from({ length: 12 }, (_, i) => <line key={i} x1="0" y1="-14" x2="0" y2="-48" stroke={accent} strokeOpacity="0.18" transform={`rotate(${i * 30})`} />)}
          </g>
        </svg>
      );
    case 'none':
      return null;
  }
}

function ParticleField({ particles, accent, seed }: { particles: Particles; accent: string; seed: number }) {
  const xs = seeded(particles.count, seed);
  const ys = seeded(particles.count, seed + 5);
  return (
    <>
      {xs.map((x, i) => {
        const y = ys[i]!;
        const cls = particles.motion === 'drift' ? 'qs-drift' : particles.motion === 'twinkle' ? 'qs-twinkle' : 'qs-travel';
        const shape: CSSProperties =
          particles.kind === 'line'
            ? { width: 14, height: 1, background: accent, opacity: 0.5 }
            : particles.kind === 'star'
              ? { width: 2, height: 2, background: '#fff', borderRadius: 1, boxShadow: `0 0 4px ${accent}` }
              : { width: 3, height: 3, background: accent, borderRadius: 2, opacity: 0.6 };
        return (
          <span
            key={i}
            className={`absolute ${cls}`}
            style={{
              left: particles.motion === 'travel' ? 0 : `${x * 100}%`,
              top: `${y * 100}%`,
              ...shape,
              ...vars({ '--qs-d': `${(particles.motion === 'twinkle' ? 2 : 6) + x * 4}s`, '--qs-x': `${(x - 0.5) * 30}px`, '--qs-y': `${-10 - y * 14}px` }),
              animationDelay: `${-y * 6}s`,
            }}
          />
        );
      })}
    </>
  );
}

export function QuoteScene({ quote }: { quote: Quote }) {
  const scene = SCENES[quote.id]!;
  const { accent } = quote;
  const seed = Number(quote.id.slice(1));
  const background = scene.gradient
    ? `linear-gradient(135deg, color-mix(in srgb, ${accent} 16%, #050505), #050505 70%)`
    : `color-mix(in srgb, ${accent} 7%, #060606)`;
  return (
    <div className="absolute inset-0 overflow-hidden" data-scene={quote.id} style={{ background }}>
      <Decoration decor={scene.decor} accent={accent} />
      {scene.particles && <ParticleField particles={scene.particles} accent={accent} seed={seed} />}
      <div
        className="absolute inset-0 flex flex-col justify-center"
        style={{ padding: '12px 16px 26px', alignItems: scene.align === 'center' ? 'center' : 'flex-start', textAlign: scene.align }}
      >
        <p data-quote={quote.quote} style={{ margin: 0 }}>
          {scene.lines.map((line, i) => (
            <m.span
              key={i}
              className="block"
              initial={{ opacity: 0, x: -10 }}
              animate={{ opacity: 1, x: 0 }}
              transition={{ delay: 0.1 + i * 0.12, duration: 0.45, ease: 'easeOut' }}
              style={{
                fontFamily: FACES[line.face ?? 'ui'],
                fontStyle: line.face === 'serif' ? 'italic' : undefined,
                fontSize: `calc(${line.size} * clamp(12px, 4.2cqw, 20px))`,
                fontWeight: line.weight ?? (line.face === 'display' ? 400 : 500),
                lineHeight: 1.08,
                letterSpacing: line.face === 'display' ? '0.02em' : '-0.01em',
                color: line.accent ? accent : 'rgba(255,255,255,0.92)',
              }}
            >
              {line.text}
            </m.span>
          ))}
        </p>
      </div>
      <m.span
        data-author
        className="absolute"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        transition={{ delay: 0.2 + scene.lines.length * 0.12, duration: 0.5 }}
        style={{ left: 16, bottom: 10, fontSize: '8px', letterSpacing: '0.18em', textTransform: 'uppercase', color: 'rgba(255,255,255,0.5)' }}
      >
        — {quote.author}
      </m.span>
    </div>
  );
}
