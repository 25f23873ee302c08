// Digits that roll when they change: the old one slides down and out, the new one in from above.
import { AnimatePresence, m } from 'motion/react';
import type { CSSProperties } from 'react';

const roll = {
  initial: { y: '-100%', opacity: 0 },
  animate: { y: '0%', opacity: 1 },
  exit: { y: '100%', opacity: 0 },
};

/** One element per character, each rolling on its own. */
export function RollingDigits({ text, style }: { text: string; style?: CSSProperties }) {
  return (
    <span className="inline-flex" style={style}>
      {[...text].map((ch, i) => (
        <span key={i} className="relative inline-block overflow-hidden" style={{ lineHeight: 1 }}>
          {/* Holds the width and height while the two digits pass, without adding to the text. */}
          <span aria-hidden className="invisible before:content-[attr(data-ch)]" data-ch={ch} />
          <AnimatePresence initial={false}>
            <m.span
              key={ch}
              data-digit={ch}
              className="absolute inset-0"
              variants={roll}
              initial="initial"
              animate="animate"
              exit="exit"
              transition={{ type: 'spring', stiffness: 420, damping: 32 }}
            >
              {ch}
            </m.span>
          </AnimatePresence>
        </span>
      ))}
    </span>
  );
}
