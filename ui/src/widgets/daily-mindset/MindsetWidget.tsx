// The daily quotation: the day's entry, the next one at each press.
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useState } from 'react';

import { ThemeTextSizes } from '../../shared/theme';
import { Card } from '../Card';
import { QuoteScene } from './QuoteScene';
import { dayIndex, QUOTES } from './quotes';

export const HINT_DELAY_MS = 2500;

export default function MindsetWidget() {
  const [index, setIndex] = useState(() => dayIndex(Date.now()));
  // Counts the presses, so that pressing replays a scene even when it comes round again.
  const [presses, setPresses] = useState(0);
  const [hint, setHint] = useState(false);
  useEffect(() => {
    if (presses > 0) return;
    const timer = setTimeout(() => setHint(true), HINT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [presses]);
  const quote = QUOTES[index]!;
  return (
    <Card widget="daily-mindset" style={{ padding: 0, background: '#050505', containerType: 'inline-size' }}>
      <button
        type="button"
        title="Click to cycle"
        className="relative h-full w-full cursor-pointer text-left"
        onClick={() => {
          setIndex((i) => (i + 1) % QUOTES.length);
          setPresses((n) => n + 1);
          setHint(false);
        }}
      >
        <AnimatePresence mode="wait" initial={false}>
          <m.div
            key={`${index}:${presses}`}
            className="absolute inset-0"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1, transition: { duration: 0.3 } }}
            exit={{ opacity: 0, scale: 0.95, filter: 'blur(10px)', transition: { duration: 0.26 } }}
          >
            <QuoteScene quote={quote} />
          </m.div>
        </AnimatePresence>
        <AnimatePresence>
          {hint && presses === 0 && (
            <m.span
              data-hint
              className="absolute"
              initial={{ opacity: 0 }}
              animate={{ opacity: 0.4 }}
              exit={{ opacity: 0 }}
              style={{ right: 12, bottom: 9, fontSize: ThemeTextSizes.label, color: '#fff', letterSpacing: '0.08em' }}
            >
              click to cycle
            </m.span>
          )}
        </AnimatePresence>
      </button>
    </Card>
  );
}
