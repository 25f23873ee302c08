// The focus timer: phase tabs, the time left, the completed-session dots and the controls, with
// the phase's progress drawn around the card.
import { Pause, Play, RotateCcw, SkipForward } from 'lucide-react';
import { m } from 'motion/react';
import { useRef } from 'react';

import { outlinePath } from '../../shared/outline';
import { ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { useElementSize } from '../../shared/useElementSize';
import { LONG_BREAK_EVERY, usePomodoroStore } from '../../stores/focusTimer';
import { Card } from '../Card';
import { clockText, PHASE_ORDER, PHASES, phaseShare } from './phases';

function BorderProgress({ w, h, share, colour }: { w: number; h: number; share: number; colour: string }) {
  if (w <= 0 || h <= 0) return null;
  const path = outlinePath(w, h, 1.5, 14);
  return (
    <svg className="pointer-events-none absolute left-0 top-0" width={w} height={h} aria-hidden>
      <path d={path} fill="none" stroke="rgba(255,255,255,0.07)" strokeWidth={2} />
      <m.path
        data-progress={share.toFixed(3)}
        d={path}
        fill="none"
        strokeWidth={2.5}
        strokeLinecap="round"
        initial={false}
        animate={{ pathLength: share, stroke: colour }}
        transition={{ pathLength: { duration: 1, ease: 'linear' }, stroke: { duration: 0.4 } }}
      />
    </svg>
  );
}

const iconButton = {
  width: 28,
  height: 28,
  borderRadius: 14,
  color: ThemeColors.t1,
  background: 'rgba(255,255,255,0.05)',
} as const;

export default function PomodoroWidget() {
  const mode = usePomodoroStore((s) => s.mode);
  const secondsLeft = usePomodoroStore((s) => s.secondsLeft);
  const isRunning = usePomodoroStore((s) => s.isRunning);
  const sessionCount = usePomodoroStore((s) => s.sessionCount);
  const share = usePomodoroStore(phaseShare);
  const { start, pause, reset, skip, selectMode } = usePomodoroStore.getState();
  const card = useRef<HTMLDivElement>(null);
  const { w, h } = useElementSize(card);
  const phase = PHASES[mode];
  const filled = sessionCount % LONG_BREAK_EVERY;

  return (
    <Card ref={card} widget="pomodoro" style={{ alignItems: 'center', justifyContent: 'space-between' }}>
      <BorderProgress w={w} h={h} share={share} colour={phase.colour} />
      <div role="tablist" className="flex w-full" style={{ gap: 4 }}>
        {PHASE_ORDER.map((m) => {
          const current = m === mode;
          return (
            <button
              key={m}
              type="button"
              role="tab"
              aria-selected={current}
              className="flex-1 border-0"
              style={{
                height: 20,
                borderRadius: 6,
                fontSize: ThemeTextSizes.xs,
                fontWeight: 600,
                color: current ? PHASES[m].colour : ThemeColors.t2,
                background: current ? `${PHASES[m].colour}22` : 'transparent',
                transition: 'background 0.2s, color 0.2s',
              }}
              onClick={() => selectMode(m)}
            >
              {PHASES[m].tab}
            </button>
          );
        })}
      </div>
      <div className="flex flex-col items-center" style={{ gap: 3 }}>
        <span
          data-time
          style={{ fontFamily: ThemeFonts.mono, fontSize: 34, fontWeight: 300, lineHeight: 1, fontVariantNumeric: 'tabular-nums' }}
        >
          {clockText(secondsLeft)}
        </span>
        <span
          style={{ fontSize: ThemeTextSizes.label, letterSpacing: '0.12em', fontWeight: 600, color: phase.colour, textTransform: 'uppercase' }}
        >
          {phase.label}
        </span>
        <div className="flex" style={{ gap: 5, marginTop: 3 }} aria-label={`${filled} of ${LONG_BREAK_EVERY} sessions`}>
          {Array.from({ length: LONG_BREAK_EVERY }, (_, i) => (
            <span
              key={i}
              data-dot={i < filled ? 'filled' : 'empty'}
              style={{
                width: 5,
                height: 5,
                borderRadius: 3,
                background: i < filled ? phase.colour : 'rgba(255,255,255,0.12)',
                transition: 'background 0.3s',
              }}
            />
          ))}
        </div>
      </div>
      <div className="flex items-center" style={{ gap: 14 }}>
        <button type="button" aria-label="Reset" className="flex items-center justify-center border-0" style={iconButton} onClick={reset}>
          <RotateCcw size={13} />
        </button>
        <m.button
          type="button"
          aria-label={isRunning ? 'Pause' : 'Start'}
          className="flex items-center justify-center border-0"
          style={{ width: 36, height: 36, borderRadius: 18, color: '#000' }}
          animate={{ background: phase.colour }}
          transition={{ duration: 0.4 }}
          whileTap={{ scale: 0.9 }}
          onClick={isRunning ? pause : start}
        >
          {isRunning ? <Pause size={15} fill="#000" /> : <Play size={15} fill="#000" style={{ marginLeft: 2 }} />}
        </m.button>
        <button type="button" aria-label="Skip" className="flex items-center justify-center border-0" style={iconButton} onClick={skip}>
          <SkipForward size={13} />
        </button>
      </div>
    </Card>
  );
}
