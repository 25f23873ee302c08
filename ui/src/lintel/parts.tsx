// The small pieces around the shape: shoulders, focus outline and drag handle.
import { m } from 'motion/react';
import { useState, type ReactNode } from 'react';

import { outlinePath } from '../shared/outline';
import { usePomodoroStore } from '../stores/focusTimer';
import { phaseShare, PHASES } from '../widgets/pomodoro/phases';

const SHOULDER_MASK =
  'radial-gradient(circle at 3px 100%, transparent 15.5px, black 17.5px), ' +
  'radial-gradient(circle at calc(100% - 3px) 100%, transparent 15.5px, black 17.5px)';

/** Concave curves where the screen edge meets the shape; `children` are drawn inside them. */
export function Shoulders({ width, slim, children }: { width: number; slim: boolean; children?: ReactNode }) {
  return (
    <m.div
      aria-hidden
      className="absolute overflow-hidden bg-black"
      initial={false}
      animate={{ width: width + 39, opacity: slim ? 0 : 1 }}
      transition={{ opacity: { duration: 0.2 } }}
      style={{
        top: -3,
        height: 20,
        left: '50%',
        x: '-50%',
        maskImage: SHOULDER_MASK,
        WebkitMaskImage: SHOULDER_MASK,
        maskComposite: 'intersect',
        WebkitMaskComposite: 'source-in',
      }}
    >
      {children}
    </m.div>
  );
}

/** The focus timer's progress along the collapsed shape's outline, while the timer runs. */
export function FocusOutline({ width, height }: { width: number; height: number }) {
  const mode = usePomodoroStore((s) => s.mode);
  const share = usePomodoroStore(phaseShare);
  const path = outlinePath(width, height);
  return (
    <svg className="pointer-events-none absolute left-0 top-0" width={width} height={height} aria-hidden>
      <path d={path} fill="none" stroke="rgba(255,255,255,0.08)" strokeWidth={1.5} />
      <m.path
        d={path}
        fill="none"
        strokeWidth={2}
        strokeLinecap="round"
        initial={false}
        animate={{ pathLength: share, stroke: PHASES[mode].colour }}
        transition={{ pathLength: { duration: 1, ease: 'linear' }, stroke: { duration: 0.4 } }}
      />
    </svg>
  );
}

/**
 * Pressing it hands the move to the core, which snaps the lintel when let go. Unseen until the
 * pointer is on the lintel, half opaque then, and fuller and wider under the pointer itself.
 */
export function DragHandle({ lintelHovered, onStart }: { lintelHovered: boolean; onStart: () => void }) {
  const [underPointer, setUnderPointer] = useState(false);
  return (
    <div
      className="flex justify-center"
      style={{ paddingTop: 6, cursor: 'grab' }}
      onPointerEnter={() => setUnderPointer(true)}
      onPointerLeave={() => setUnderPointer(false)}
      onPointerDown={(e) => {
        if (e.button === 0) onStart();
      }}
    >
      <m.div
        data-drag-handle
        className="bg-white"
        initial={false}
        animate={{ opacity: underPointer ? 0.8 : lintelHovered ? 0.5 : 0, scaleX: underPointer ? 1.2 : 1 }}
        transition={{ duration: 0.15 }}
        style={{ width: 36, height: 3, borderRadius: 2 }}
      />
    </div>
  );
}
