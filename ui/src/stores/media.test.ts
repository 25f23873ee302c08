import { describe, expect, it, vi } from 'vitest';

import type { Call } from '../bridge';
import { EMPTY_MEDIA, MediaPoller, nextRepeat, type MediaInfo, type PollerClock } from './media';

const playing = (over: Partial<MediaInfo> = {}): MediaInfo => ({
  ...EMPTY_MEDIA,
  title: 'Song',
  artist: 'Artist',
  is_playing: true,
  position_ms: 10_000,
  duration_ms: 200_000,
  ...over,
});

// A clock the test moves, and a core whose answers the test sets.
function setup(first: MediaInfo | Error = EMPTY_MEDIA) {
  let now = 1000;
  let tick: (() => void) | null = null;
  let answer: MediaInfo | Error = first;
  const sent: [string, unknown][] = [];
  const call = vi.fn((cmd: string, args?: unknown) => {
    sent.push([cmd, args]);
    if (cmd !== 'get_media_info') return Promise.resolve(null);
    return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer);
  }) as unknown as Call;
  const clock: PollerClock = { now: () => now, every: (_ms, fn) => void (tick = fn) };
  const poller = new MediaPoller(call, clock);
  return {
    poller,
    sent,
    advance: (ms: number) => void (now += ms),
    /** The next poll answers `info`. */
    async poll(info: MediaInfo | Error) {
      answer = info;
      tick!();
      await Promise.resolve();
      await Promise.resolve();
    },
  };
}

describe('the media poller', () => {
  it('starts polling with the first subscriber, and a failure shows nothing playing', async () => {
    const t = setup(playing());
    expect(t.sent).toEqual([]);
    const seen: MediaInfo[] = [];
    t.poller.subscribe((info) => seen.push(info));
    t.poller.subscribe(() => {});
    await Promise.resolve();
    expect(t.sent).toEqual([['get_media_info', undefined]]);
    expect(seen.at(-1)?.title).toBe('Song');
    await t.poll(new Error('media request timed out'));
    expect(seen.at(-1)).toEqual(EMPTY_MEDIA);
    expect(t.sent.filter(([cmd]) => cmd === 'get_media_info')).toHaveLength(2);
  });

  // Each row: the record shown, time passing, the next reported record, and where the shown
  // position is then.
  it.each([
    ['a position 5 s behind does not move', playing(), 1000, playing({ position_ms: 6_000 }), 11_000],
    ['one 2 s ahead moves it', playing(), 1000, playing({ position_ms: 13_000 }), 13_000],
    ['one 11 s behind moves it', playing(), 1000, playing({ position_ms: 0 }), 0],
    ['pausing re-anchors where the core says', playing(), 1000, playing({ is_playing: false, position_ms: 10_500 }), 10_500],
    ['a new title starts from its own position', playing(), 1000, playing({ title: 'Next', position_ms: 11_500 }), 11_500],
    ['never past the end', playing({ position_ms: 199_500 }), 1000, playing({ position_ms: 199_900 }), 200_000],
  ])('%s', async (_name, shown, elapsed, reported, expected) => {
    const t = setup(shown);
    t.poller.subscribe(() => {});
    await Promise.resolve();
    t.advance(elapsed);
    await t.poll(reported);
    expect(t.poller.currentPosition()).toBe(expected);
  });

  it('holds a paused position, and moves on only while playing with a length', async () => {
    const t = setup(playing({ is_playing: false, position_ms: 42_000 }));
    t.poller.subscribe(() => {});
    await Promise.resolve();
    t.advance(5_000);
    expect(t.poller.currentPosition()).toBe(42_000);
    await t.poll(playing({ position_ms: 42_000 }));
    t.advance(750);
    expect(t.poller.currentPosition()).toBe(42_750);
    await t.poll(playing({ position_ms: 50_000, duration_ms: 0 }));
    t.advance(750);
    expect(t.poller.currentPosition()).toBe(50_000);
  });

  it('keeps a seek for 2 s against the polls, but not against a new track', async () => {
    const t = setup(playing());
    t.poller.subscribe(() => {});
    await Promise.resolve();
    t.poller.seek(80_000);
    expect(t.sent.at(-1)).toEqual(['media_seek', { positionMs: 80_000 }]);
    t.advance(1_000);
    await t.poll(playing({ position_ms: 11_000 }));
    expect(t.poller.currentPosition()).toBe(81_000);
    t.advance(1_000);
    await t.poll(playing({ position_ms: 30_000 }));
    expect(t.poller.currentPosition()).toBe(30_000);

    t.poller.seek(150_000);
    t.advance(500);
    await t.poll(playing({ title: 'Next', position_ms: 300 }));
    expect(t.poller.currentPosition()).toBe(300);
  });

  it('steers, showing shuffle and repeat before the core confirms them', async () => {
    const t = setup(playing({ repeat_mode: 'none' }));
    const seen: MediaInfo[] = [];
    t.poller.subscribe((info) => seen.push(info));
    await Promise.resolve();
    t.poller.playPause();
    t.poller.next();
    t.poller.prev();
    t.poller.toggleShuffle();
    expect(seen.at(-1)?.is_shuffled).toBe(true);
    t.poller.cycleRepeat();
    expect(seen.at(-1)?.repeat_mode).toBe('all');
    expect(t.sent.slice(1)).toEqual([
      ['media_play_pause', undefined],
      ['media_next', undefined],
      ['media_prev', undefined],
      ['media_toggle_shuffle', { active: true }],
      ['media_set_repeat', { mode: 'all' }],
    ]);
    await t.poll(playing({ repeat_mode: 'none' }));
    expect(seen.at(-1)?.repeat_mode).toBe('none');
  });

  it.each([
    ['none', 'all'],
    ['all', 'one'],
    ['one', 'none'],
    ['', 'none'],
    ['Track', 'none'],
  ])('repeat %j goes to %j', (mode, next) => {
    expect(nextRepeat(mode)).toBe(next);
  });
});
