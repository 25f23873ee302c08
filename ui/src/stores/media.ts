// What the media session plays, polled once a second for the whole page, with a play position
// that moves smoothly between the core's answers, and the transport buttons.
import { useSyncExternalStore } from 'react';
import { shallow } from 'zustand/shallow';

import { call as bridgeCall, type Call, type MediaInfo } from '../bridge';
import { repeatEvery } from '../shared/ticks';

export type { MediaInfo };

export const EMPTY_MEDIA: MediaInfo = {
  title: '',
  artist: '',
  album: '',
  album_art_base64: null,
  is_playing: false,
  position_ms: 0,
  duration_ms: 0,
  source_app: '',
  is_shuffled: false,
  repeat_mode: 'none',
};

export const POLL_MS = 1000;
/** A reported position this far ahead of the shown one moves it. */
export const AHEAD_MS = 1500;
/** And this far behind. */
export const BEHIND_MS = 10_000;
/** After a seek, polls leave the shown position alone this long. */
export const SEEK_FREEZE_MS = 2000;

const REPEAT_ORDER = ['none', 'all', 'one'] as const;

/** The repeat mode after `mode`: none → all → one → none; anything else → none. */
export function nextRepeat(mode: string): 'none' | 'all' | 'one' {
  const i = REPEAT_ORDER.indexOf(mode as (typeof REPEAT_ORDER)[number]);
  return i < 0 ? 'none' : REPEAT_ORDER[(i + 1) % REPEAT_ORDER.length]!;
}

export interface PollerClock {
  /** Monotonic milliseconds. */
  now(): number;
  every(ms: number, fn: () => void): void;
}

const pageClock: PollerClock = {
  now: () => performance.now(),
  every: (ms, fn) => void repeatEvery(ms, fn),
};

const ignore = () => {};

export class MediaPoller {
  private last: MediaInfo = EMPTY_MEDIA;
  private anchorPosition = 0;
  private anchorTime: number;
  private freezeUntil = 0;
  private polling = false;
  private readonly listeners = new Set<(info: MediaInfo) => void>();

  constructor(
    private readonly call: Call,
    private readonly clock: PollerClock = pageClock,
  ) {
    this.anchorTime = clock.now();
  }

  /** The last record; a new object after every poll that brought a change. */
  get mediaInfo(): MediaInfo {
    return this.last;
  }

  /** The first subscriber starts the poll, which then runs for the page's life. */
  subscribe(listener: (info: MediaInfo) => void): () => void {
    this.listeners.add(listener);
    if (!this.polling) {
      this.polling = true;
      this.poll();
      this.clock.every(POLL_MS, () => this.poll());
    }
    return () => this.listeners.delete(listener);
  }

  /** The shown position in ms: moved on from the anchor while playing, never past the end. */
  currentPosition(): number {
    const n = this.last;
    if (!n.is_playing || n.duration_ms <= 0) return this.anchorPosition;
    return Math.min(this.anchorPosition + (this.clock.now() - this.anchorTime), n.duration_ms);
  }

  /** Shows `positionMs` at once and keeps polls from moving it for a while. */
  localSeek(positionMs: number): void {
    const now = this.clock.now();
    this.anchorPosition = positionMs;
    this.anchorTime = now;
    this.freezeUntil = now + SEEK_FREEZE_MS;
  }

  apply(n: MediaInfo): void {
    const previous = this.last;
    const now = this.clock.now();
    const titleChanged = n.title !== previous.title;
    // A new track starts from its own position even right after a seek in the old one.
    if (titleChanged || now >= this.freezeUntil) {
      const expected = previous.is_playing
        ? Math.min(this.anchorPosition + (now - this.anchorTime), previous.duration_ms)
        : this.anchorPosition;
      if (
        titleChanged ||
        n.is_playing !== previous.is_playing ||
        n.position_ms > expected + AHEAD_MS ||
        n.position_ms < expected - BEHIND_MS
      ) {
        this.anchorPosition = n.position_ms;
        this.anchorTime = now;
      }
    }
    // The same answer again moves nothing on screen: no render.
    if (shallow(n, previous)) return;
    this.last = n;
    for (const listener of [...this.listeners]) listener(n);
  }

  playPause(): void {
    this.call('media_play_pause').catch(ignore);
  }
  next(): void {
    this.call('media_next').catch(ignore);
  }
  prev(): void {
    this.call('media_prev').catch(ignore);
  }
  seek(positionMs: number): void {
    this.localSeek(positionMs);
    this.call('media_seek', { positionMs }).catch(ignore);
  }
  toggleShuffle(): void {
    const active = !this.last.is_shuffled;
    this.apply({ ...this.last, is_shuffled: active });
    this.call('media_toggle_shuffle', { active }).catch(ignore);
  }
  cycleRepeat(): void {
    const mode = nextRepeat(this.last.repeat_mode);
    this.apply({ ...this.last, repeat_mode: mode });
    this.call('media_set_repeat', { mode }).catch(ignore);
  }

  private poll(): void {
    this.call('get_media_info').then(
      (info) => this.apply(info),
      () => this.apply(EMPTY_MEDIA),
    );
  }
}

let shared: MediaPoller | null = null;

/** The page's one poller. */
export function mediaPoller(): MediaPoller {
  shared ??= new MediaPoller(bridgeCall);
  return shared;
}

/** The last record, re-rendering after every poll. */
export function useMediaInfo(poller: MediaPoller = mediaPoller()): MediaInfo {
  return useSyncExternalStore(
    (onChange) => poller.subscribe(onChange),
    () => poller.mediaInfo,
  );
}

/** Whether something with a title plays; re-renders only when that changes. */
export function useMediaPlaying(poller: MediaPoller = mediaPoller()): boolean {
  return useSyncExternalStore(
    (onChange) => poller.subscribe(onChange),
    () => poller.mediaInfo.is_playing && poller.mediaInfo.title !== '',
  );
}
