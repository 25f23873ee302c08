// A number that counts towards each new value, eased out, one step per display frame.
import { useEffect, useLayoutEffect, useRef, type CSSProperties } from 'react';

export interface CountUpNumberProps {
  value: number;
  /** Milliseconds. */
  duration?: number;
  decimals?: number;
  prefix?: string;
  suffix?: string;
  className?: string;
  style?: CSSProperties;
}

export const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

/**
 * Each animation starts from the value the last one settled on, so an interrupted count that is
 * sent back to that value shows it at once. The element has no children of React's: its text is
 * written straight to it, so a frame costs no render.
 */
export function CountUpNumber({
  value,
  duration = 500,
  decimals = 0,
  prefix = '',
  suffix = '',
  className,
  style,
}: CountUpNumberProps) {
  const node = useRef<HTMLSpanElement>(null);
  const settled = useRef(value);
  const shown = useRef(value);
  const format = useRef({ decimals, prefix, suffix });
  format.current = { decimals, prefix, suffix };

  const show = (v: number) => {
    shown.current = v;
    const { decimals, prefix, suffix } = format.current;
    const text = `${prefix}${v.toFixed(decimals)}${suffix}`;
    // Most frames of a count show the same text; writing it again would cost a paint.
    if (node.current && node.current.textContent !== text) node.current.textContent = text;
  };

  // A new format shows at once, on whatever is shown.
  useLayoutEffect(() => show(shown.current), [decimals, prefix, suffix]);

  useEffect(() => {
    const from = settled.current;
    if (value === from || !(duration > 0)) {
      settled.current = value;
      show(value);
      return;
    }
    const start = performance.now();
    let frame = requestAnimationFrame(function step() {
      const t = Math.min(1, Math.max(0, (performance.now() - start) / duration));
      show(from + (value - from) * easeOutCubic(t));
      if (t < 1) frame = requestAnimationFrame(step);
      else settled.current = value;
    });
    return () => cancelAnimationFrame(frame);
  }, [value, duration]);

  return <span ref={node} className={className} style={style} />;
}
