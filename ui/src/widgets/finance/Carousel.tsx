// A strip of cards as wide as the widget, dragged or wheeled one card at a time, with dots.
import { animate, m, useMotionValue, type PanInfo } from 'motion/react';
import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';

import { useElementSize } from '../../shared/useElementSize';
import { snapTarget, WHEEL_GAP_MS, wheelDirection } from './carousel';

const SPRING = { type: 'spring', stiffness: 360, damping: 30 } as const;

export interface CarouselProps {
  count: number;
  index: number;
  onIndex(index: number): void;
  onDragStart?(): void;
  /** One card per index, each given the strip's width. */
  children(width: number): ReactNode;
}

export function Carousel({ count, index, onIndex, onDragStart, children }: CarouselProps) {
  const frame = useRef<HTMLDivElement>(null);
  const { w } = useElementSize(frame);
  const x = useMotionValue(0);
  const several = count >= 2;
  const latest = useRef({ index, count, onIndex });
  latest.current = { index, count, onIndex };

  // A new width keeps the same card in view at once; a new card springs to it.
  const shownWidth = useRef(w);
  useLayoutEffect(() => {
    if (shownWidth.current !== w) {
      shownWidth.current = w;
      x.jump(-index * w);
      return;
    }
    const spring = animate(x, -index * w, SPRING);
    return () => spring.stop();
  }, [index, w, x]);

  // Native and not passive, so that a sideways gesture never scrolls the page as well.
  useEffect(() => {
    const node = frame.current;
    if (!node || !several) return;
    let last = -Infinity;
    const onWheel = (e: WheelEvent) => {
      const direction = wheelDirection(e.deltaX, e.deltaY);
      if (direction === 0) return;
      e.preventDefault();
      if (e.timeStamp - last < WHEEL_GAP_MS) return;
      last = e.timeStamp;
      const { index, count, onIndex } = latest.current;
      const next = Math.min(Math.max(index + direction, 0), count - 1);
      if (next !== index) onIndex(next);
    };
    node.addEventListener('wheel', onWheel, { passive: false });
    return () => node.removeEventListener('wheel', onWheel);
  }, [several]);

  const onDragEnd = (_: unknown, info: PanInfo) => {
    const target = snapTarget(index, info.offset.x, info.velocity.x, w, count);
    animate(x, -target * w, SPRING);
    if (target !== index) onIndex(target);
  };

  return (
    <div ref={frame} data-carousel className="relative h-full w-full overflow-hidden">
      <m.div
        className="flex h-full"
        style={{ x, width: w * count }}
        drag={several ? 'x' : false}
        dragElastic={0.12}
        dragMomentum={false}
        dragConstraints={{ left: -(count - 1) * w, right: 0 }}
        onDragStart={onDragStart}
        onDragEnd={onDragEnd}
      >
        {w > 0 && children(w)}
      </m.div>
      {several && (
        <div className="absolute flex items-center" style={{ bottom: 7, left: '50%', transform: 'translateX(-50%)', gap: 4 }}>
          {Array.from({ length: count }, (_, i) => (
            <button
              key={i}
              type="button"
              aria-label={`Card ${i + 1}`}
              aria-current={i === index}
              className="border-0 p-0"
              style={{
                width: i === index ? 14 : 4,
                height: 3,
                borderRadius: 2,
                background: i === index ? '#FFD60A' : 'rgba(255,255,255,0.25)',
                boxShadow: i === index ? '0 0 6px rgba(255,214,10,0.6)' : 'none',
                transition: 'width 0.25s, background 0.25s',
              }}
              onClick={() => onIndex(i)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
