// The activity pill in the collapsed lintel: the context line above, the grid, the label and,
// while the assistant works, three pulsing dots.
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useState } from 'react';

import { useActivity } from '../../stores/activity';
import { useSettingsStore } from '../../stores/settings';
import { pillTexts, THINKING_STEP_MS } from './labels';
import { LedGrid } from './LedGrid';
import { stateColour } from './ledPatterns';

const WORKING = new Set(['reasoning', 'thinking', 'read', 'scan', 'write', 'bash', 'web', 'agent', 'compact']);

/** The width the collapsed face takes for the pill, or null while it does not show. */
export function useActivityPillWidth(): number | null {
  const active = useActivity((s) => s.isActive);
  const width = useActivity((s) => s.dynamicWidth);
  const enabled = useSettingsStore((s) => s.claudeActivityEnabled);
  const slim = useSettingsStore((s) => s.slimLintel);
  return active && enabled && !slim ? width : null;
}

// Counts the 2.4 s steps of a "thinking" state, from 0 again whenever the state or line changes.
function useThinkingStep(state: string, line: string): number {
  const [step, setStep] = useState(0);
  useEffect(() => {
    setStep(0);
    if (state !== 'thinking') return;
    const timer = setInterval(() => setStep((n) => n + 1), THINKING_STEP_MS);
    return () => clearInterval(timer);
  }, [state, line]);
  return step;
}

function Dots({ colour }: { colour: string }) {
  return (
    <span className="flex items-center gap-[3px]" data-dots>
      {[0, 0.22, 0.44].map((delay) => (
        <m.span
          key={delay}
          className="block rounded-full"
          style={{ width: 3, height: 3, backgroundColor: colour }}
          animate={{ opacity: [0.2, 1, 0.2] }}
          transition={{ duration: 1.2, repeat: Infinity, delay, ease: 'easeInOut' }}
        />
      ))}
    </span>
  );
}

export function ActivityPill() {
  const gridState = useActivity((s) => s.gridState);
  const contextLine = useActivity((s) => s.contextLine);
  const detailText = useActivity((s) => s.detailText);
  const step = useThinkingStep(gridState, contextLine);
  const { label, top } = pillTexts(gridState, contextLine, detailText, step);
  const colour = stateColour(gridState);
  const showTop = top !== '';

  return (
    <div
      data-activity-pill
      data-state={gridState}
      className="flex h-full w-full flex-col items-center justify-center overflow-hidden"
      style={{ padding: '0 14px', fontFamily: 'Geist, sans-serif' }}
    >
      <AnimatePresence initial={false} mode="popLayout">
        {showTop && (
          <m.div
            key={top}
            data-context-line
            className="w-full truncate text-center"
            style={{ fontSize: 10.5, fontWeight: 500, color: 'rgba(255,255,255,0.40)', marginBottom: 5, lineHeight: 1.2 }}
            initial={{ opacity: 0, y: -4 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: 4 }}
            transition={{ type: 'spring', stiffness: 380, damping: 30, mass: 0.7 }}
          >
            {top}
          </m.div>
        )}
      </AnimatePresence>
      <div className="flex items-center" style={{ gap: 7 }}>
        <LedGrid gridState={gridState} />
        <AnimatePresence initial={false} mode="popLayout">
          <m.span
            key={label}
            data-label
            style={{
              fontSize: 15,
              fontWeight: 600,
              color: '#fff',
              letterSpacing: '-0.02em',
              textShadow: `0 0 14px ${colour}55`,
              whiteSpace: 'nowrap',
            }}
            initial={{ opacity: 0, y: -6, filter: 'blur(4px)' }}
            animate={{ opacity: 1, y: 0, filter: 'blur(0px)' }}
            exit={{ opacity: 0, y: 6, filter: 'blur(4px)' }}
            transition={{ type: 'spring', stiffness: 400, damping: 26, mass: 0.85 }}
          >
            {label}
          </m.span>
        </AnimatePresence>
        {WORKING.has(gridState) && <Dots colour={colour} />}
      </div>
    </div>
  );
}
