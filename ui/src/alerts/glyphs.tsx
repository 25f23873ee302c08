// The animated pictures on the right of an alert card, in the alert's accent colour. With reduced
// motion each one shows where its animation ends.
import {
  Bluetooth, Gamepad2, Headphones, Keyboard, Mouse, Smartphone, Speaker, Watch, type LucideIcon,
} from 'lucide-react';
import { m, useReducedMotion, type Transition } from 'motion/react';
import { useId } from 'react';

import { withAlpha } from './colour';
import { EASE_OUT, LiquidFill } from './LiquidFill';
import type { DeviceGlyphType, Glyph } from './types';

const W = 54;
const H = 66;

interface Motion {
  reduced: boolean;
  /** A transition, or none at all when motion is reduced. */
  t(transition: Transition): Transition;
}

function useGlyphMotion(): Motion {
  const reduced = useReducedMotion() ?? false;
  return { reduced, t: (transition) => (reduced ? { duration: 0 } : transition) };
}

const glow = (accent: string) => ({
  filter: `drop-shadow(0 0 10px ${withAlpha(accent, 0.6)}) drop-shadow(0 0 4px ${withAlpha(accent, 0.4)})`,
});

/** A line across the picture for "offline", drawn in. */
function Slash({ accent, delay, anim }: { accent: string; delay: number; anim: Motion }) {
  return (
    <m.path
      data-slash
      d="M10 16 L44 50"
      stroke={accent}
      strokeWidth={3}
      strokeLinecap="round"
      fill="none"
      initial={anim.reduced ? false : { pathLength: 0 }}
      animate={{ pathLength: 1 }}
      transition={anim.t({ delay, duration: 0.45, ease: EASE_OUT })}
    />
  );
}

const BOLT = 'M32 5 L12 37 H25 L22 61 L42 28 H29 Z';
const PALE_YELLOWS = ['rgba(255,248,196,0.45)', 'rgba(255,240,150,0.30)', 'rgba(255,252,225,0.55)'] as const;

function BoltGlyph({ level, accent }: { level: number; accent: string }) {
  return <LiquidFill width={W} height={H} shape={BOLT} top={5} bottom={61} level={level} colour={accent || '#FFD600'} waveColours={PALE_YELLOWS} />;
}

const CELL_BODY = 'M19 12 H35 A7 7 0 0 1 42 19 V55 A7 7 0 0 1 35 62 H19 A7 7 0 0 1 12 55 V19 A7 7 0 0 1 19 12 Z';

function CellGlyph({ level, mode, accent }: { level: number; mode: 'normal' | 'low' | 'full'; accent: string }) {
  const anim = useGlyphMotion();
  const shine = useId();
  return (
    <LiquidFill width={W} height={H} shape={CELL_BODY} top={12} bottom={62} level={level} colour={accent} pulse={mode === 'low'}>
      <rect data-cap x={21} y={5} width={12} height={5} rx={2} fill={accent} opacity={level >= 0.9 ? 0.9 : 0.25} />
      {mode === 'full' && !anim.reduced && (
        <g>
          <m.rect
            data-shine
            x={12}
            width={30}
            height={14}
            fill={`url(#${shine})`}
            initial={{ y: 62, opacity: 0 }}
            animate={{ y: [62, 6], opacity: [0, 0.8, 0] }}
            transition={{ delay: 2.45, duration: 0.95, ease: 'easeInOut' }}
          />
          <defs>
            <linearGradient id={shine} x1="0" y1="1" x2="0" y2="0">
              <stop offset="0" stopColor="#fff" stopOpacity={0} />
              <stop offset="0.5" stopColor="#fff" stopOpacity={0.9} />
              <stop offset="1" stopColor="#fff" stopOpacity={0} />
            </linearGradient>
          </defs>
        </g>
      )}
    </LiquidFill>
  );
}

const CHIP_BODY = 'M14 14 H40 A6 6 0 0 1 46 20 V46 A6 6 0 0 1 40 52 H14 A6 6 0 0 1 8 46 V20 A6 6 0 0 1 14 14 Z';
const PIN_AT = [15.6, 23.2, 30.8, 38.4];

function ChipGlyph({ level, accent }: { level: number; accent: string }) {
  const pin = withAlpha(accent, 0.7);
  return (
    <LiquidFill width={W} height={H} shape={CHIP_BODY} top={14} bottom={52} level={level} colour={accent}>
      <g stroke={pin} strokeWidth={2.4} strokeLinecap="round">
        {PIN_AT.map((p) => (
          <g key={p}>
            <line x1={p} y1={9} x2={p} y2={13} />
            <line x1={p} y1={53} x2={p} y2={57} />
            <line x1={3} y1={p + 6} x2={7} y2={p + 6} />
            <line x1={47} y1={p + 6} x2={51} y2={p + 6} />
          </g>
        ))}
      </g>
      <rect data-die x={18} y={24} width={18} height={18} rx={3} fill="none" stroke="rgba(255,255,255,0.55)" strokeWidth={1.4} />
    </LiquidFill>
  );
}

const DEVICES: Record<DeviceGlyphType, LucideIcon> = {
  headphones: Headphones,
  earbuds: Headphones,
  gamepad: Gamepad2,
  mouse: Mouse,
  keyboard: Keyboard,
  speaker: Speaker,
  phone: Smartphone,
  watch: Watch,
  generic: Bluetooth,
};

function DeviceGlyph({ glyph, accent }: { glyph: Extract<Glyph, { kind: 'device' }>; accent: string }) {
  const anim = useGlyphMotion();
  const Icon = DEVICES[glyph.deviceType];
  const level = glyph.connected ? Math.min(1, Math.max(0, glyph.level ?? 1)) : 0;
  const ripple = (start: number) => (
    <m.circle
      key={start}
      data-ripple
      cx={27}
      cy={27}
      r={24}
      fill="none"
      stroke={accent}
      strokeWidth={1.2}
      style={{ originX: '27px', originY: '27px' }}
      initial={{ scale: 1, opacity: 0 }}
      animate={{ scale: [1, 1.5], opacity: [0.6, 0] }}
      transition={{ delay: start, duration: 1.1, repeat: 1, repeatDelay: 0.3, ease: 'easeOut' }}
    />
  );
  return (
    <svg width={W} height={54} viewBox="0 0 54 54" overflow="visible">
      <circle cx={27} cy={27} r={24} fill="none" stroke={withAlpha(accent, 0.18)} strokeWidth={3} />
      <m.circle
        data-arc={level.toFixed(2)}
        cx={27}
        cy={27}
        r={24}
        fill="none"
        stroke={accent}
        strokeWidth={3}
        strokeLinecap="round"
        transform="rotate(-90 27 27)"
        initial={anim.reduced ? false : { pathLength: glyph.connected ? 0 : 1 }}
        animate={{ pathLength: level }}
        transition={anim.t({ delay: 0.3, duration: glyph.connected ? 1.4 : 1.2, ease: EASE_OUT })}
      />
      {glyph.connected && !anim.reduced && [0.45, 0.85].map(ripple)}
      <g data-device={glyph.deviceType} opacity={glyph.connected ? 1 : 0.45}>
        <Icon x={15} y={15} width={24} height={24} color={accent} strokeWidth={1.7} />
      </g>
    </svg>
  );
}

const ARCS = [10, 19, 28];
const arcPath = (r: number) => {
  const a = Math.PI / 4;
  return `M${27 - r * Math.sin(a)} ${50 - r * Math.cos(a)} A${r} ${r} 0 0 1 ${27 + r * Math.sin(a)} ${50 - r * Math.cos(a)}`;
};

function WifiGlyph({ online, accent }: { online: boolean; accent: string }) {
  const anim = useGlyphMotion();
  return (
    <svg width={W} height={H} viewBox={`0 0 ${W} ${H}`}>
      {ARCS.map((r, i) => (
        <m.path
          key={r}
          data-arc={r}
          d={arcPath(r)}
          fill="none"
          stroke={accent}
          strokeWidth={4}
          strokeLinecap="round"
          initial={anim.reduced ? false : { opacity: online ? 0.15 : 1 }}
          animate={{ opacity: online ? 1 : 0.15 }}
          transition={anim.t({ delay: online ? 0.25 + i * 0.15 : 0.25 + (ARCS.length - 1 - i) * 0.15, duration: 0.35 })}
        />
      ))}
      <m.circle
        data-dot
        cx={27}
        cy={50}
        r={3.2}
        fill={accent}
        initial={anim.reduced ? false : { opacity: 1 }}
        animate={{ opacity: online ? 1 : 0.5 }}
        transition={anim.t({ delay: 0.4, duration: 0.35 })}
      />
      {!online && <Slash accent={accent} delay={0.75} anim={anim} />}
    </svg>
  );
}

function EthernetGlyph({ online, accent }: { online: boolean; accent: string }) {
  const anim = useGlyphMotion();
  return (
    <svg width={W} height={H} viewBox={`0 0 ${W} ${H}`}>
      <m.g
        style={{ originX: '27px', originY: '33px' }}
        initial={anim.reduced ? false : { scale: online ? 0.9 : 1, opacity: 1 }}
        animate={online ? { scale: [0.9, 1.1, 1], opacity: 1 } : { scale: 1, opacity: 0.4 }}
        transition={anim.t({ duration: 0.6, ease: EASE_OUT })}
      >
        <path
          d="M10 18 H44 V46 H36 V52 H18 V46 H10 Z"
          fill="none"
          stroke={accent}
          strokeWidth={2.4}
          strokeLinejoin="round"
        />
        {[0, 1, 2, 3, 4].map((i) => (
          <m.rect
            key={i}
            data-contact
            x={16 + i * 5}
            y={23}
            width={2.4}
            height={9}
            rx={1}
            fill={accent}
            initial={anim.reduced ? false : { opacity: online ? 0.25 : 1 }}
            animate={{ opacity: online ? 1 : 0.3 }}
            transition={anim.t({ delay: online ? 0.35 + i * 0.08 : 0.2, duration: 0.25 })}
          />
        ))}
      </m.g>
      {!online && <Slash accent={accent} delay={0.6} anim={anim} />}
    </svg>
  );
}

function BellGlyph({ small, accent }: { small: boolean; accent: string }) {
  const anim = useGlyphMotion();
  const ring: Transition = { delay: 0.3, duration: 1.1, ease: 'easeInOut', ...(small ? {} : { repeat: Infinity, repeatDelay: 0.5 }) };
  return (
    <svg width={W} height={H} viewBox={`0 0 ${W} ${H}`} overflow="visible">
      <m.g
        data-bell
        style={{ originX: '27px', originY: '12px' }}
        initial={false}
        animate={anim.reduced ? { rotate: 0 } : { rotate: [0, -14, 12, -9, 7, -4, 0] }}
        transition={anim.t(ring)}
      >
        <path
          d="M27 12 C18 12 15 20 15 28 V38 L11 44 H43 L39 38 V28 C39 20 36 12 27 12 Z"
          fill={withAlpha(accent, 0.18)}
          stroke={accent}
          strokeWidth={2.4}
          strokeLinejoin="round"
        />
        <circle cx={27} cy={10} r={2.4} fill={accent} />
        <circle data-clapper cx={27} cy={48} r={3.4} fill={accent} />
      </m.g>
      {!small &&
        [-1, 1].map((side) => (
          <m.path
            key={side}
            data-sound-wave
            d={side < 0 ? 'M7 22 Q3 30 7 38' : 'M47 22 Q51 30 47 38'}
            fill="none"
            stroke={accent}
            strokeWidth={2}
            strokeLinecap="round"
            initial={anim.reduced ? false : { opacity: 0, x: 0 }}
            animate={anim.reduced ? { opacity: 0.7, x: 0 } : { opacity: [0, 0.9, 0], x: [0, side * 5] }}
            transition={anim.t({ delay: 0.45, duration: 1.1, repeat: Infinity, repeatDelay: 0.5, ease: 'easeOut' })}
          />
        ))}
    </svg>
  );
}

function TimerGlyph({ accent }: { accent: string }) {
  const anim = useGlyphMotion();
  return (
    <svg width={W} height={H} viewBox={`0 0 ${W} ${H}`} overflow="visible">
      <rect x={23} y={5} width={8} height={4} rx={1.5} fill={accent} />
      <line x1={27} y1={9} x2={27} y2={14} stroke={accent} strokeWidth={2.4} />
      <m.circle
        data-ring
        cx={27}
        cy={36}
        r={20}
        fill="none"
        stroke={accent}
        strokeWidth={3}
        strokeLinecap="round"
        transform="rotate(-90 27 36)"
        initial={anim.reduced ? false : { pathLength: 0 }}
        animate={{ pathLength: 1 }}
        transition={anim.t({ delay: 0.25, duration: 1, ease: EASE_OUT })}
      />
      <line x1={27} y1={36} x2={27} y2={24} stroke={accent} strokeWidth={2.4} strokeLinecap="round" />
      <line x1={27} y1={36} x2={34} y2={40} stroke={accent} strokeWidth={2} strokeLinecap="round" />
      {!anim.reduced &&
        Array.from({ length: 8 }, (_, i) => {
          const a = (i * Math.PI) / 4;
          return (
            <m.line
              key={i}
              data-ray
              x1={27 + Math.cos(a) * 24}
              y1={36 + Math.sin(a) * 24}
              x2={27 + Math.cos(a) * 29}
              y2={36 + Math.sin(a) * 29}
              stroke={accent}
              strokeWidth={2}
              strokeLinecap="round"
              initial={{ opacity: 0, x: 0, y: 0 }}
              animate={{ opacity: [0, 1, 0], x: [0, Math.cos(a) * 5], y: [0, Math.sin(a) * 5] }}
              transition={{ delay: 1.2, duration: 0.6, ease: 'easeOut' }}
            />
          );
        })}
    </svg>
  );
}

function DateTileGlyph({ month, day, accent }: { month: string; day: number; accent: string }) {
  const anim = useGlyphMotion();
  return (
    <div className="flex h-[66px] w-[54px] items-center justify-center" style={{ perspective: 200 }}>
      <m.div
        data-date-tile
        className="flex h-[44px] w-[40px] flex-col overflow-hidden rounded-[9px] bg-white/10"
        style={{ originY: 0 }}
        initial={anim.reduced ? false : { rotateX: -70, opacity: 0 }}
        animate={{ rotateX: 0, opacity: 1 }}
        transition={anim.t({ delay: 0.3, duration: 0.7, ease: EASE_OUT })}
      >
        <div className="flex h-[14px] items-center justify-center text-[7px] font-bold tracking-[0.1em] text-white" style={{ background: accent }}>
          {month}
        </div>
        <div className="flex flex-1 items-center justify-center font-mono text-[20px] text-white">{day}</div>
      </m.div>
    </div>
  );
}

const DOWNLOAD =
  'M23 7 H31 V29 H39 L27 43 L15 29 H23 Z M8 42 H14 V51 H40 V42 H46 V54 A4 4 0 0 1 42 58 H12 A4 4 0 0 1 8 54 Z';

function DownloadGlyph({ progress, accent }: { progress: number; accent: string }) {
  return <LiquidFill width={W} height={H} shape={DOWNLOAD} top={7} bottom={58} level={progress} colour={accent} />;
}

/** 270 degrees from the lower left, clockwise over the top, to the lower right. */
const GAUGE_ARC = (() => {
  const at = (deg: number) => [27 + 21 * Math.cos((deg * Math.PI) / 180), 35 + 21 * Math.sin((deg * Math.PI) / 180)];
  const [x0, y0] = at(135);
  const [x1, y1] = at(45);
  return `M${x0!.toFixed(2)} ${y0!.toFixed(2)} A21 21 0 1 1 ${x1!.toFixed(2)} ${y1!.toFixed(2)}`;
})();

function GaugeGlyph({ level, accent }: { level: number; accent: string }) {
  const anim = useGlyphMotion();
  const filled = Math.max(0.02, Math.min(1, level));
  return (
    <svg width={W} height={H} viewBox={`0 0 ${W} ${H}`}>
      <path d={GAUGE_ARC} fill="none" stroke={withAlpha(accent, 0.15)} strokeWidth={6} strokeLinecap="round" />
      <m.path
        data-gauge-arc={filled.toFixed(2)}
        d={GAUGE_ARC}
        fill="none"
        stroke={accent}
        strokeWidth={6}
        strokeLinecap="round"
        initial={anim.reduced ? false : { pathLength: 0 }}
        animate={{ pathLength: filled }}
        transition={anim.t({ delay: 0.2, duration: 0.9, ease: EASE_OUT })}
      />
      <circle cx={27} cy={35} r={3} fill={accent} />
    </svg>
  );
}

const STAR = (() => {
  const points: string[] = [];
  for (let i = 0; i < 10; i++) {
    const r = i % 2 === 0 ? 22 : 9.5;
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    points.push(`${(27 + r * Math.cos(a)).toFixed(2)} ${(35 + r * Math.sin(a)).toFixed(2)}`);
  }
  return `M${points.join(' L')} Z`;
})();

function StarGlyph({ accent }: { accent: string }) {
  const anim = useGlyphMotion();
  return (
    <svg width={W} height={H} viewBox={`0 0 ${W} ${H}`}>
      <path d={STAR} transform="translate(2 3)" fill={withAlpha(accent, 0.08)} stroke={withAlpha(accent, 0.15)} strokeWidth={1.4} strokeLinejoin="round" />
      <m.path
        data-star
        d={STAR}
        stroke={accent}
        strokeWidth={2.2}
        strokeLinejoin="round"
        initial={anim.reduced ? false : { pathLength: 0, fill: withAlpha(accent, 0) }}
        animate={{ pathLength: 1, fill: withAlpha(accent, 0.16) }}
        transition={anim.t({ delay: 0.15, duration: 1.1, ease: EASE_OUT })}
      />
    </svg>
  );
}

function GlyphPicture({ glyph, accent }: { glyph: Glyph; accent: string }) {
  switch (glyph.kind) {
    case 'bolt':
      return <BoltGlyph level={glyph.level} accent={accent} />;
    case 'cell':
      return <CellGlyph level={glyph.level} mode={glyph.mode} accent={accent} />;
    case 'chip':
      return <ChipGlyph level={glyph.level} accent={accent} />;
    case 'device':
      return <DeviceGlyph glyph={glyph} accent={accent} />;
    case 'wifi':
      return <WifiGlyph online={glyph.online} accent={accent} />;
    case 'ethernet':
      return <EthernetGlyph online={glyph.online} accent={accent} />;
    case 'bell':
      return <BellGlyph small={glyph.small ?? false} accent={accent} />;
    case 'timer':
      return <TimerGlyph accent={accent} />;
    case 'dateTile':
      return <DateTileGlyph month={glyph.month} day={glyph.day} accent={accent} />;
    case 'download':
      return <DownloadGlyph progress={glyph.progress} accent={accent} />;
    case 'gauge':
      return <GaugeGlyph level={glyph.level} accent={accent} />;
    case 'star':
      return <StarGlyph accent={accent} />;
  }
}

export function GlyphIcon({ glyph, accent }: { glyph: Glyph; accent: string }) {
  return (
    <div data-glyph={glyph.kind} className="flex h-[66px] w-[54px] shrink-0 items-center justify-center" style={glow(accent)}>
      <GlyphPicture glyph={glyph} accent={accent} />
    </div>
  );
}
