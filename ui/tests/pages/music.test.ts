// The music panel of the lintel in Chromium under the real policy, with a media session the
// fake bridge plays: drawn playing and paused, its accent read off a real canvas, and a drag.
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { liftDark, rgbText } from '../../src/widgets/music/colour';
import { failOnProblems, openLintelPage, screenshots, usePages, type LintelPage } from './setup';

const shots = screenshots();
// 4 × 4 pixels of rgb(20,40,120).
const DARK_BLUE_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGMQ0aiAIwbiOAAegwtBd9JPJAAAAABJRU5ErkJggg==';

const rig = usePages();
let lintel: LintelPage;
let page: Page;

// A player that plays a 200 s track from 30 s on, as the core would report it.
function prepare(art: string) {
  const fake = window.__TIRVANE_FAKE__;
  const media = {
    title: 'Midnight Tone', artist: 'Tirvane Band', album: 'Sine Album', album_art_base64: art,
    is_playing: true, position_ms: 30_000, duration_ms: 200_000, source_app: 'spotify',
    is_shuffled: true, repeat_mode: 'one',
  };
  Object.assign(window, { __media: media });
  fake.answer('get_media_info', () => ({ ...media }));
  fake.answer('media_play_pause', () => void (media.is_playing = !media.is_playing));
  for (const cmd of ['media_seek', 'media_next', 'media_prev', 'media_toggle_shuffle', 'media_set_repeat', 'get_battery_info']) {
    fake.reply(cmd, null);
  }
  fake.reply('fetch_artist_pic', null);
}

beforeAll(async () => {
  lintel = await openLintelPage(rig.browser, { height: 240, prepare, arg: DARK_BLUE_PNG });
  page = lintel.page;
  // The artist picture is looked up on the web; here the service has nothing.
  await page.route('https://itunes.apple.com/**', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' },
      body: '{"resultCount":0,"results":[]}' }));
  await lintel.load(rig.server);
});

failOnProblems(() => lintel.problems);

const lastArgs = (cmd: string) => lintel.lastArgs(cmd);
const shapeIs = (state: string, w: number, h: number) => lintel.settled(state, w, h);

const thumbFraction = () =>
  page.evaluate(() => {
    const bar = document.querySelector<HTMLElement>('[data-seekbar]')!;
    const thumb = document.querySelector<HTMLElement>('[data-seek-thumb]')!;
    return new DOMMatrix(getComputedStyle(thumb).transform).m41 / bar.clientWidth;
  });

describe('the music panel', () => {
  it('widens the collapsed lintel while something plays', async () => {
    await shapeIs('collapsed', 320, 36);
    await expect.poll(() => lastArgs('set_hit_rect')).toEqual({ x: 250, y: 0, w: 320, h: 50 });
  });

  it('shows the track with its artwork, accent, badge and backdrop', async () => {
    await lintel.emit('lintel-enter');
    await shapeIs('expanded', 560, 148);
    const music = page.locator('[data-music="playing"]');
    await expect.poll(() => music.locator('[data-title]').textContent()).toBe('Midnight Tone');
    expect(await music.textContent()).toContain('Album: Sine Album');
    expect(await music.locator('[data-badge]').getAttribute('data-badge')).toBe('spotify');
    expect(await page.locator('[data-backdrop="shape"] img').getAttribute('src')).toBe(
      `data:image/png;base64,${DARK_BLUE_PNG}`,
    );
    // The accent is the image's average from a real canvas, lifted to a lightness of 0.62.
    const accent = rgbText(liftDark([20, 40, 120]));
    await expect
      .poll(() => page.locator('[data-play-pause]').evaluate((b) => getComputedStyle(b).backgroundColor))
      .toBe(accent.replace(/,/g, ', '));
    await expect.poll(() => page.locator('[data-elapsed]').textContent()).toMatch(/^0:3\d$/);
    expect(await page.locator('[data-remaining]').textContent()).toMatch(/^-2:[45]\d$/);
    await page.waitForTimeout(700);
    await page.screenshot({ path: join(shots, 'music-playing.png') });
  });

  it('seeks where the thumb is let go, and the polls do not pull it back', async () => {
    const box = (await page.locator('[data-seekbar]').boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.1, box.y + box.height / 2);
    await page.mouse.down();
    // Dragged out of the bar and back: the captured pointer still steers it.
    await page.mouse.move(box.x + box.width * 0.4, box.y + 80, { steps: 4 });
    await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2);
    await page.mouse.up();
    expect(await lastArgs('media_seek')).toEqual({ positionMs: 80_000 });
    await page.waitForTimeout(1_500);
    expect(await thumbFraction()).toBeGreaterThan(0.4);
    expect(await thumbFraction()).toBeLessThan(0.43);
  });

  it('pauses from its button and is drawn paused', async () => {
    await page.locator('[data-play-pause]').click();
    await expect.poll(() => page.locator('[data-play-pause]').getAttribute('aria-label')).toBe('Play');
    expect((await lastArgs('media_play_pause')) ?? {}).toEqual({});
    await page.waitForTimeout(700);
    await page.screenshot({ path: join(shots, 'music-paused.png') });
  });

  it('shows nothing playing when the session goes', async () => {
    await page.evaluate(() => {
      const m = (window as unknown as { __media: Record<string, unknown> }).__media;
      Object.assign(m, { title: '', artist: '', album: '', album_art_base64: null, is_playing: false });
    });
    await expect.poll(() => page.locator('[data-music="empty"]').textContent()).toBe('Nothing playing');
    expect(await page.locator('[data-backdrop]').count()).toBe(0);
  });
});
