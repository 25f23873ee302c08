// The banner in place of the collapsed lintel's content: the current item's card, a close button
// and the bar of the time it has left.
import { X } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';

import { ThemeColors } from '../shared/theme';
import { alertActions, type AlertActionRegistry } from './actions';
import { ItemCard } from './cards';
import { withAlpha } from './colour';
import { alertQueue, type AlertQueueStore } from './queue';
import { bannerSize } from './sizes';
import { TtlClock } from './ttl';
import type { AlertItem } from './types';

export function ttlBarColour(item: AlertItem): string {
  switch (item.type) {
    case 'alert':
      return withAlpha(item.accent, 0.55);
    case 'call':
      return `${ThemeColors.green}88`;
    case 'meeting':
      return '#6264A788';
    default:
      return 'rgba(255,255,255,0.30)';
  }
}

/** Redrawn every frame outside React; it stands still while paused and stops at zero. */
function TtlBar({ clock, paused, colour }: { clock: TtlClock; paused: boolean; colour: string }) {
  const fill = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let frame = 0;
    const draw = () => {
      const left = clock.fraction(performance.now());
      if (fill.current) fill.current.style.width = `${(left * 100).toFixed(3)}%`;
      if (left > 0 && !paused) frame = requestAnimationFrame(draw);
    };
    draw();
    return () => cancelAnimationFrame(frame);
  }, [clock, paused]);
  return (
    <div className="absolute right-0 bottom-0 left-0 h-[2px]" style={{ background: 'rgba(255,255,255,0.05)' }}>
      <div ref={fill} data-ttl-bar className="h-full" style={{ width: '100%', background: colour }} />
    </div>
  );
}

interface FrameProps {
  item: AlertItem;
  bannerExpanded: boolean;
  queue: AlertQueueStore;
  actions: AlertActionRegistry;
}

function BannerFrame({ item, bannerExpanded, queue, actions }: FrameProps) {
  // A fresh clock whenever the banner comes into view: the item gets its whole time.
  const [clock] = useState(() => new TtlClock(item.ttl, performance.now()));
  const dismiss = () => {
    if (queue.getState().current === item) queue.getState().dismiss();
  };

  useEffect(() => {
    const now = performance.now();
    if (bannerExpanded) {
      clock.pause(now);
      return;
    }
    clock.resume(now);
    const timer = setTimeout(dismiss, clock.remaining(now));
    return () => clearTimeout(timer);
  }, [bannerExpanded]);

  const onAction = (actionId: string) => {
    if (item.type === 'alert') actions.run(item.kind, actionId, item);
    dismiss();
  };
  const isAlert = item.type === 'alert';
  const appId = 'appId' in item ? item.appId : undefined;
  const { w, h } = bannerSize(item, bannerExpanded);

  return (
    <m.div
      data-banner={item.type}
      data-item={item.id}
      className="group absolute top-0 left-1/2 overflow-hidden"
      style={{ width: w, height: h, marginLeft: -w / 2, originX: 0.5, originY: 0 }}
      initial={{ opacity: 0, y: -10, scaleY: 0.78, scaleX: 1.04 }}
      animate={{ opacity: 1, y: 0, scaleY: 1, scaleX: 1 }}
      exit={{ opacity: 0, y: 12, scale: 0.93, filter: 'blur(2px)', transition: { duration: 0.22, ease: [0.4, 0, 1, 1] } }}
      transition={{ type: 'spring', stiffness: 420, damping: 20, mass: 0.72, opacity: { duration: 0.12 } }}
    >
      <ItemCard
        item={item}
        onAction={onAction}
        dismiss={dismiss}
        markRead={() => queue.getState().markRead(appId)}
        setBannerExpanded={(expanded) => queue.getState().setBannerExpanded(expanded)}
      />
      <button
        type="button"
        aria-label="Close"
        data-close
        className={`absolute flex items-center justify-center text-white/60 transition-opacity duration-150 ${
          isAlert ? 'pointer-events-none opacity-0 group-hover:pointer-events-auto group-hover:opacity-100' : ''
        }`}
        style={{ right: 8, top: isAlert ? 8 : 7 }}
        onClick={() => queue.getState().markRead(appId)}
      >
        <X size={10} />
      </button>
      <TtlBar clock={clock} paused={bannerExpanded} colour={ttlBarColour(item)} />
    </m.div>
  );
}

export interface AlertBannerProps {
  queue?: AlertQueueStore;
  actions?: AlertActionRegistry;
}

/** Shown while an item is current and the collapsed face can show it. */
export function AlertBanner({ queue = alertQueue(), actions = alertActions }: AlertBannerProps) {
  const current = useStore(queue, (s) => s.current);
  const bannerExpanded = useStore(queue, (s) => s.bannerExpanded);
  return (
    <AnimatePresence>
      {current && (
        <BannerFrame key={current.id} item={current} bannerExpanded={bannerExpanded} queue={queue} actions={actions} />
      )}
    </AnimatePresence>
  );
}
