// Three bars that dance three times whenever the title or the playing state changes, then rest;
// each cycle starts and ends at the bar's rest height.
import { m } from 'motion/react';

const BARS = [
  { rest: 1 / 3, duration: 0.85, delay: 0, scales: [0.33, 1, 0.44, 0.78, 0.33] },
  { rest: 7 / 9, duration: 1.05, delay: 0.12, scales: [0.78, 0.33, 1, 0.55, 0.78] },
  { rest: 5 / 9, duration: 0.9, delay: 0.25, scales: [0.55, 0.89, 0.22, 1, 0.55] },
];

/** `runKey` restarts the runs when it changes. */
export function Equaliser({ runKey }: { runKey: string }) {
  return (
    <div key={runKey} data-equaliser className="flex items-end" style={{ gap: 1.5, height: 9 }}>
      {BARS.map((bar, i) => (
        <m.div
          key={i}
          className="rounded-sm bg-white"
          style={{ width: 2.5, height: 9, originY: 1 }}
          initial={{ scaleY: bar.rest }}
          animate={{ scaleY: bar.scales }}
          transition={{
            duration: bar.duration,
            delay: bar.delay,
            ease: 'easeInOut',
            times: [0, 0.25, 0.5, 0.75, 1],
            repeat: 2,
          }}
        />
      ))}
    </div>
  );
}
