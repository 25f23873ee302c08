// The animated scenes behind the weather card, one per condition class; full-bleed vector
// shapes whose motion is CSS, so a frame costs no script.
import { useEffect, useState, type CSSProperties } from 'react';

import type { ConditionClass } from './weather';
import './scenes.css';

const vars = (v: Record<string, string>) => v as CSSProperties;

// Fixed pseudo-random spreads, so a scene looks the same at every mount.
const spread = (n: number, seed: number) =>
  Array.from({ length: n }, (_, i) => {
    const x = Math.sin((i + 1) * 12.9898 + seed * 78.233) * 43758.5453;
    return x - Math.floor(x);
  });

function Backdrop({ from, to }: { from: string; to: string }) {
  return <div className="absolute inset-0" style={{ background: `linear-gradient(135deg, ${from}, ${to})` }} />;
}

function Cloud({ x, y, scale, fill, d }: { x: string; y: string; scale: number; fill: string; d?: string }) {
  return (
    <div className="wx-drift absolute" style={{ left: x, top: y, width: `${scale * 100}%`, ...vars(d ? { '--wx-d': d } : {}) }}>
      <svg viewBox="0 0 200 80" className="block w-full">
        <path
          d="M30 70 Q0 70 8 50 Q14 34 36 38 Q44 12 76 16 Q100 0 124 22 Q150 12 164 36 Q196 36 192 58 Q190 72 170 70 Z"
          fill={fill}
        />
      </svg>
    </div>
  );
}

function Streaks({ n, colour, seed }: { n: number; colour: string; seed: number }) {
  const xs = spread(n, seed);
  const ds = spread(n, seed + 1);
  return (
    <>
      {xs.map((x, i) => (
        <div
          key={i}
          className="wx-streak absolute"
          style={{
            left: `${x * 100}%`,
            top: '22%',
            width: 1.5,
            height: '70%',
            ...vars({ '--wx-d': `${0.55 + ds[i]! * 0.32}s` }),
            animationDelay: `${-ds[i]! * 0.8}s`,
          }}
        >
          <div style={{ width: 1.5, height: 18, background: colour, transform: 'rotate(14deg)', borderRadius: 1 }} />
        </div>
      ))}
    </>
  );
}

function Sunny() {
  const sparkles = spread(6, 3);
  return (
    <div className="wx-scene">
      <Backdrop from="#ff8a3d" to="#f7c948" />
      <svg className="absolute" style={{ right: '-12%', top: '-30%', width: '62%' }} viewBox="-100 -100 200 200">
        <circle className="wx-pulse" r="58" fill="rgba(255,240,190,0.45)" />
        <g className="wx-spin">
          {Array.from({ length: 16 }, (_, i) => (
            <rect key={i} x="-2" y="-96" width="4" height="26" rx="2" fill="rgba(255,247,214,0.7)" transform={`rotate(${i * 22.5})`} />
          ))}
        </g>
        <circle r="42" fill="#fff3c4" />
      </svg>
      {sparkles.map((x, i) => (
        <div
          key={i}
          className="wx-sparkle absolute rounded-full"
          style={{ left: `${10 + x * 60}%`, top: `${40 + ((i * 17) % 40)}%`, width: 3, height: 3, background: '#fffbe8', animationDelay: `${i * 0.55}s` }}
        />
      ))}
    </div>
  );
}

function PartlyCloudy() {
  return (
    <div className="wx-scene">
      <Backdrop from="#f0a35e" to="#7d8fa8" />
      <svg className="absolute" style={{ right: '4%', top: '-6%', width: '32%' }} viewBox="-50 -50 100 100">
        <circle r="30" fill="#ffe9a8" />
      </svg>
      <Cloud x="38%" y="6%" scale={0.55} fill="rgba(255,255,255,0.78)" d="12s" />
      <Cloud x="-6%" y="26%" scale={0.6} fill="rgba(230,236,245,0.62)" d="9s" />
    </div>
  );
}

function Cloudy() {
  return (
    <div className="wx-scene">
      <Backdrop from="#4b5d78" to="#8696ad" />
      <Cloud x="-10%" y="-4%" scale={0.7} fill="rgba(210,220,235,0.45)" d="16s" />
      <Cloud x="30%" y="8%" scale={0.75} fill="rgba(230,236,245,0.55)" d="11s" />
      <Cloud x="5%" y="30%" scale={0.6} fill="rgba(245,248,252,0.5)" d="8.5s" />
    </div>
  );
}

function Foggy() {
  const bands = [16, 19, 22, 25, 18];
  return (
    <div className="wx-scene">
      <Backdrop from="#3a3f46" to="#6d737b" />
      {bands.map((d, i) => (
        <div
          key={i}
          className="wx-band absolute"
          style={{
            left: '-15%',
            width: '130%',
            top: `${8 + i * 17}%`,
            height: '10%',
            borderRadius: 40,
            background: 'rgba(255,255,255,0.16)',
            filter: 'blur(6px)',
            ...vars({ '--wx-d': `${d}s` }),
            animationDelay: `${-i * 3}s`,
          }}
        />
      ))}
    </div>
  );
}

function Rainy() {
  return (
    <div className="wx-scene">
      <Backdrop from="#0f2747" to="#2d5a8c" />
      <Cloud x="-8%" y="-12%" scale={0.65} fill="rgba(150,170,200,0.5)" d="14s" />
      <Cloud x="40%" y="-16%" scale={0.7} fill="rgba(120,140,175,0.55)" d="10s" />
      <Streaks n={18} colour="rgba(190,220,255,0.7)" seed={7} />
    </div>
  );
}

function Snowy() {
  const xs = spread(32, 11);
  const ds = spread(32, 12);
  return (
    <div className="wx-scene">
      <Backdrop from="#3c5f85" to="#8fb0cf" />
      <div className="absolute inset-x-0 bottom-0" style={{ height: '45%', background: 'radial-gradient(ellipse at 50% 100%, rgba(235,245,255,0.45), transparent 70%)' }} />
      {xs.map((x, i) => {
        const size = 2 + ((i * 7) % 4);
        return (
          <div
            key={i}
            className="wx-flake absolute inset-y-0"
            style={{ left: `${x * 100}%`, ...vars({ '--wx-d': `${3.5 + ds[i]! * 2.5}s`, '--wx-x': `${(ds[i]! - 0.5) * 16}px` }), animationDelay: `${-ds[i]! * 6}s` }}
          >
            <div className="rounded-full" style={{ width: size, height: size, background: 'rgba(255,255,255,0.9)' }} />
          </div>
        );
      })}
    </div>
  );
}

/** Lightning: after a pause of 1 to 3 s, shown 100 ms, hidden 110 ms, shown 90 ms; again. */
export const FLASH_STEPS = [100, 110, 90] as const;

function Stormy() {
  const [on, setOn] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const wait = () => {
      timer = setTimeout(() => flash(0), 1000 + Math.random() * 2000);
    };
    const flash = (step: number) => {
      if (step >= FLASH_STEPS.length) {
        setOn(false);
        return wait();
      }
      setOn(step % 2 === 0);
      timer = setTimeout(() => flash(step + 1), FLASH_STEPS[step]);
    };
    wait();
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="wx-scene">
      <Backdrop from="#07080d" to="#1f2430" />
      <Cloud x="-12%" y="-14%" scale={0.7} fill="rgba(60,66,82,0.9)" d="15s" />
      <Cloud x="34%" y="-10%" scale={0.72} fill="rgba(45,50,64,0.9)" d="11s" />
      <Cloud x="8%" y="6%" scale={0.6} fill="rgba(75,82,100,0.7)" d="8s" />
      <Streaks n={18} colour="rgba(170,185,210,0.6)" seed={5} />
      <div className="wx-flash absolute inset-0" data-on={on || undefined} style={{ background: 'rgba(220,230,255,0.22)' }}>
        <svg className="absolute" style={{ left: '30%', top: '8%', width: '16%', filter: 'drop-shadow(0 0 8px rgba(255,240,160,0.9))' }} viewBox="0 0 40 90">
          <path d="M24 0 L6 48 H20 L12 90 L36 36 H22 L30 0 Z" fill="#fff6c2" />
        </svg>
      </div>
    </div>
  );
}

export const SCENES: Readonly<Record<ConditionClass, () => React.JSX.Element>> = {
  sunny: Sunny,
  'partly-cloudy': PartlyCloudy,
  cloudy: Cloudy,
  foggy: Foggy,
  drizzle: Rainy,
  rainy: Rainy,
  snowy: Snowy,
  stormy: Stormy,
};
