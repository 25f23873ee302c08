// The progress bar: written straight to the page on a timer of its own, about one device pixel
// per refresh, and dragged with the pointer captured so that it follows outside the bar too.
import { useEffect, useRef } from 'react';

import { mediaPoller, type MediaPoller } from '../../stores/media';

/** Milliseconds to the next refresh: one device pixel's worth of the track, 60 to 250. */
export function refreshInterval(durationMs: number, widthPx: number, dpr: number): number {
  if (widthPx <= 0 || durationMs <= 0) return 250;
  return Math.min(250, Math.max(60, durationMs / (widthPx * dpr)));
}

export interface SeekBarProps {
  duration: number;
  fill: string;
  track: string;
  onSeek(positionMs: number): void;
  poller?: MediaPoller;
}

export function SeekBar({ duration, fill, track, onSeek, poller = mediaPoller() }: SeekBarProps) {
  const bar = useRef<HTMLDivElement>(null);
  const fillEl = useRef<HTMLDivElement>(null);
  const thumb = useRef<HTMLDivElement>(null);
  const state = useRef({ dragging: false, fraction: 0, drawn: -1, duration, onSeek });
  state.current.duration = duration;
  state.current.onSeek = onSeek;

  useEffect(() => {
    const s = state.current;
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      const width = bar.current?.clientWidth ?? 0;
      if (!s.dragging) {
        const d = s.duration;
        draw(d > 0 ? Math.min(poller.currentPosition() / d, 1) : 0);
      }
      timer = setTimeout(tick, refreshInterval(s.duration, width, window.devicePixelRatio || 1));
    };
    tick();
    return () => clearTimeout(timer);
  }, [poller]);

  function draw(fraction: number) {
    const s = state.current;
    const width = bar.current?.clientWidth ?? 0;
    s.fraction = fraction;
    const px = Math.round(fraction * width * (window.devicePixelRatio || 1));
    if (px === s.drawn || !fillEl.current || !thumb.current) return;
    s.drawn = px;
    fillEl.current.style.transform = `scaleX(${fraction})`;
    thumb.current.style.transform = `translateX(${fraction * width}px)`;
  }

  function follow(clientX: number) {
    const rect = bar.current!.getBoundingClientRect();
    const fraction = rect.width > 0 ? Math.min(Math.max((clientX - rect.left) / rect.width, 0), 1) : 0;
    draw(fraction);
    poller.localSeek(fraction * state.current.duration);
  }

  return (
    <div
      ref={bar}
      data-seekbar
      className="relative flex-1 cursor-pointer touch-none"
      style={{ height: 20 }}
      onPointerDown={(e) => {
        bar.current!.setPointerCapture(e.pointerId);
        state.current.dragging = true;
        follow(e.clientX);
      }}
      onPointerMove={(e) => state.current.dragging && follow(e.clientX)}
      onPointerUp={(e) => {
        const s = state.current;
        if (!s.dragging) return;
        s.dragging = false;
        bar.current!.releasePointerCapture?.(e.pointerId);
        s.onSeek(Math.round(s.fraction * s.duration));
      }}
      onPointerCancel={() => (state.current.dragging = false)}
    >
      <div className="absolute inset-x-0 overflow-hidden rounded-full" style={{ top: 8, height: 4, background: track }}>
        <div
          ref={fillEl}
          data-seek-fill
          className="absolute inset-0 origin-left"
          style={{ background: fill, transform: 'scaleX(0)' }}
        />
      </div>
      <div
        ref={thumb}
        data-seek-thumb
        className="absolute rounded-full bg-white"
        style={{ left: -6, top: 4, width: 12, height: 12, boxShadow: '0 1px 4px rgba(0,0,0,0.55)' }}
      />
    </div>
  );
}
