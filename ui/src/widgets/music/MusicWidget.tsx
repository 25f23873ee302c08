// The music panel: artwork with the source's badge, the track's texts with the progress bar, and
// the transport buttons in the artwork's accent colour.
import { Music, Pause, Play, Repeat, Repeat1, Shuffle, SkipBack, SkipForward, type LucideIcon } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useRef } from 'react';

import { mediaPoller, useMediaInfo } from '../../stores/media';
import { useUpNextQueue } from '../../stores/upNext';
import { useArtistPicture, useArtworkUrl } from './artwork';
import { useAccentColour, withAlpha } from './colour';
import { CrossfadeImage } from './CrossfadeImage';
import { Equaliser } from './Equaliser';
import { SeekBar } from './SeekBar';
import { SourceBadge } from './SourceBadge';
import { remainingText, timeText } from './time';

const TILE = 94;
const GREEN = '#1ED760';
const DIM = 'rgba(255,255,255,0.45)';
const slide = {
  initial: { opacity: 0, y: 6 },
  animate: { opacity: 1, y: 0 },
  exit: { opacity: 0, y: -6 },
  transition: { duration: 0.3 },
};

function Button({
  icon: Icon,
  label,
  colour,
  dot,
  onClick,
}: {
  icon: LucideIcon;
  label: string;
  colour: string;
  dot?: boolean;
  onClick(): void;
}) {
  return (
    <m.button
      type="button"
      aria-label={label}
      className="relative flex h-7 w-6 items-center justify-center"
      whileHover={{ scale: 1.07 }}
      whileTap={{ scale: 0.9 }}
      onClick={onClick}
      style={{ color: colour }}
    >
      <Icon size={16} strokeWidth={2.2} />
      {dot && <span className="absolute rounded-full" style={{ bottom: 0, width: 3, height: 3, background: colour }} />}
    </m.button>
  );
}

// Written straight to the page four times a second, and only when the text changes.
function TimeLabels({ duration, children }: { duration: number; children: React.ReactNode }) {
  const elapsed = useRef<HTMLSpanElement>(null);
  const remaining = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    const poller = mediaPoller();
    const write = () => {
      const position = poller.currentPosition();
      const e = timeText(position);
      const r = remainingText(position, duration);
      if (elapsed.current && elapsed.current.textContent !== e) elapsed.current.textContent = e;
      if (remaining.current && remaining.current.textContent !== r) remaining.current.textContent = r;
    };
    write();
    const timer = setInterval(write, 250);
    return () => clearInterval(timer);
  }, [duration]);
  const label = 'tabular-nums text-[13px]';
  return (
    <div className="flex items-center gap-2" style={{ color: 'rgba(255,255,255,0.75)' }}>
      <span ref={elapsed} data-elapsed className={label} />
      {children}
      <span ref={remaining} data-remaining className={label} />
    </div>
  );
}

export function MusicWidget() {
  const poller = mediaPoller();
  const info = useMediaInfo(poller);
  const art = useArtworkUrl(info.album_art_base64, info.title, info.artist);
  const picture = useArtistPicture(info.artist);
  const accent = useAccentColour(art, 'rgb(80,80,80)', 'rgba(255,255,255,0.80)');

  if (!info.title) {
    return (
      <div data-music="empty" className="flex h-full flex-col items-center justify-center gap-1.5">
        <Music size={22} color="rgba(255,255,255,0.10)" />
        <span style={{ fontSize: 11, fontWeight: 500, color: 'rgba(255,255,255,0.18)' }}>Nothing playing</span>
      </div>
    );
  }

  const duration = info.duration_ms;
  const seek = (ms: number) => poller.seek(Math.min(Math.max(ms, 0), duration));
  const next = () => {
    const queue = useUpNextQueue.getState();
    if (queue.items.length > 0) queue.popNext();
    poller.next();
  };
  const repeatOn = info.repeat_mode === 'one' || info.repeat_mode === 'all';

  return (
    <div data-music="playing" className="flex h-full items-stretch" style={{ padding: '10px 12px 8px', gap: 12 }}>
      <m.div
        className="relative shrink-0"
        style={{ width: TILE, height: TILE }}
        animate={{ scale: info.is_playing ? 1 : 0.88 }}
        transition={{ type: 'spring', stiffness: 400, damping: 28 }}
      >
        <div
          className="absolute inset-0 overflow-hidden"
          style={{
            borderRadius: 10,
            boxShadow: art ? '0 10px 28px rgba(0,0,0,0.65)' : 'none',
            background: 'linear-gradient(135deg, rgba(255,255,255,0.10), rgba(255,255,255,0.03))',
          }}
        >
          {art ? (
            <CrossfadeImage url={art} radius="12%" />
          ) : (
            <div className="flex h-full items-center justify-center">
              <Music size={30} color="rgba(255,255,255,0.18)" />
            </div>
          )}
          {art && info.is_playing && (
            <div className="absolute" style={{ left: 6, bottom: 6 }}>
              <Equaliser runKey={`${info.title}|${info.is_playing}`} />
            </div>
          )}
        </div>
        <div className="absolute" style={{ right: -2, bottom: -2 }}>
          <SourceBadge sourceApp={info.source_app} />
        </div>
      </m.div>

      <div className="flex min-w-0 flex-1 flex-col justify-between">
        <div className="min-w-0">
          <AnimatePresence mode="popLayout" initial={false}>
            <m.div
              key={info.title}
              {...slide}
              data-title
              className="truncate text-white"
              style={{ fontSize: 16, fontWeight: 780 }}
            >
              {info.title}
            </m.div>
          </AnimatePresence>
          {info.album && (
            <div className="truncate" style={{ fontSize: 13, color: 'rgba(255,255,255,0.55)' }}>
              Album: <span style={{ color: GREEN }}>{info.album}</span>
            </div>
          )}
          <div className="mt-1 flex min-w-0 items-center gap-1.5">
            {picture ? (
              <img src={picture} alt="" className="shrink-0 rounded-full object-cover" style={{ width: 20, height: 20 }} />
            ) : (
              <span
                className="flex shrink-0 items-center justify-center rounded-full"
                style={{ width: 20, height: 20, background: withAlpha(accent, 0.18) }}
              >
                <Music size={11} color="rgba(255,255,255,0.7)" />
              </span>
            )}
            <AnimatePresence mode="popLayout" initial={false}>
              <m.span
                key={info.artist}
                {...slide}
                data-artist
                className="truncate"
                style={{ fontSize: 10, fontWeight: 600, color: 'rgba(255,255,255,0.70)' }}
              >
                {info.artist}
              </m.span>
            </AnimatePresence>
            <span className="shrink-0 rounded-full" style={{ width: 3, height: 3, background: 'rgba(255,255,255,0.35)' }} />
          </div>
        </div>
        <TimeLabels duration={duration}>
          <SeekBar duration={duration} fill={GREEN} track="#363636" onSeek={seek} poller={poller} />
        </TimeLabels>
      </div>

      <div className="flex shrink-0 items-center justify-between" style={{ width: 112 }}>
        <Button
          icon={Shuffle}
          label="Shuffle"
          colour={info.is_shuffled ? accent : DIM}
          dot={info.is_shuffled}
          onClick={() => poller.toggleShuffle()}
        />
        <Button icon={SkipBack} label="Previous" colour="rgba(255,255,255,0.85)" onClick={() => poller.prev()} />
        <m.button
          type="button"
          aria-label={info.is_playing ? 'Pause' : 'Play'}
          data-play-pause
          className="flex shrink-0 items-center justify-center rounded-full"
          style={{ width: 36, height: 36, background: accent, boxShadow: `0 3px 14px ${withAlpha(accent, 0.6)}` }}
          whileHover={{ scale: 1.07 }}
          whileTap={{ scale: 0.9 }}
          onClick={() => poller.playPause()}
        >
          {info.is_playing ? <Pause size={16} color="#000" fill="#000" /> : <Play size={16} color="#000" fill="#000" />}
        </m.button>
        <Button icon={SkipForward} label="Next" colour="rgba(255,255,255,0.85)" onClick={next} />
        <Button
          icon={info.repeat_mode === 'one' ? Repeat1 : Repeat}
          label="Repeat"
          colour={repeatOn ? accent : DIM}
          dot={repeatOn}
          onClick={() => poller.cycleRepeat()}
        />
      </div>
    </div>
  );
}
