// The lintel page under its real policy with the fake bridge: its three states, as drawn.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { failOnProblems, loadLintelPage, screenshots, usePages, type LintelPage } from './setup';

const shots = screenshots();
const rig = usePages();
let lintel: LintelPage;
let page: Page;

// A machine whose sound follows what the page sets, without a backlight.
function prepare() {
  const fake = window.__TIRVANE_FAKE__;
  let volume = 0.4;
  fake.answer('get_audio_info', () => ({ volume, muted: false, output_device: 'Speakers', input_device: 'None' }));
  fake.answer('set_volume', ({ level }: { level: number }) => void (volume = level));
  fake.reply('plugin:window|set_drawn_area', null);
}

beforeAll(async () => {
  lintel = await loadLintelPage(rig, { prepare });
  page = lintel.page;
});

failOnProblems(() => lintel.problems);

const lastArgs = (cmd: string) => lintel.lastArgs(cmd);
const emit = (event: string, payload?: unknown) => lintel.emit(event, payload);
const settled = (state: string, w: number, h: number) => lintel.settled(state, w, h);
const handleOpacity = () =>
  page.locator('[data-drag-handle]').evaluate((el) => Number(getComputedStyle(el).opacity));

describe('the lintel page', () => {
  it('starts collapsed and reports its window and rectangle', async () => {
    await settled('collapsed', 116, 36);
    await expect.poll(() => lastArgs('set_hit_rect')).toEqual({ x: 352, y: 0, w: 116, h: 50 });
    expect(await lastArgs('resize_window')).toEqual({ width: 820, height: 290 });
    expect(await lastArgs('set_hotkey_enabled')).toEqual({ enabled: true });
    // The cut without a compositor: the pill from 1 px above the top, not the strip below it.
    expect(await lastArgs('plugin:window|set_drawn_area')).toEqual({ x: 352, y: 0, w: 116, h: 35, radius: 14 });
    expect(await handleOpacity()).toBe(0);
    await page.screenshot({ path: join(shots, 'lintel-collapsed.png') });
  });

  it("fetches the pill's faces beside its scripts, what only the open lintel and alerts draw after its first frame, and no feed parser before a feed", async () => {
    const { fetched, painted } = await page.evaluate(() => ({
      fetched: performance
        .getEntriesByType('resource')
        .map((e) => [new URL(e.name).pathname, (e as PerformanceResourceTiming).initiatorType, e.startTime] as const),
      painted: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? Infinity,
    }));
    const paths = fetched.map(([path, initiator]) => [path, initiator]);
    expect(paths).toContainEqual([expect.stringMatching(/^\/assets\/geist-latin-400-normal-.*\.woff2$/), 'link']);
    expect(paths).toContainEqual(['/fonts/LEDDotMatrix.ttf', 'link']);
    expect(paths.filter(([path]) => /^\/assets\/ics-/.test(path!))).toEqual([]);
    // Fetched ahead, before the pointer comes, but not before the pill is drawn.
    const later = ['Banner', 'FileDrop', 'ModuleNav', 'MusicWidget', 'Shelf', 'UsagePanel', 'WidgetGrid'];
    const fetchedLater = fetched.filter(([path]) => later.includes(/^\/assets\/(\w+)-/.exec(path!)?.[1] ?? ''));
    expect(fetchedLater.map(([path]) => path!.split('-')[0]).sort()).toEqual(later.map((name) => `/assets/${name}`));
    for (const [path, , start] of fetchedLater) expect(start, path).toBeGreaterThanOrEqual(painted);
  });

  it('opens the music panel after the pointer rests on it', async () => {
    await emit('lintel-enter');
    await settled('expanded', 560, 148);
    expect(await lastArgs('set_hit_rect')).toEqual({ x: 130, y: 0, w: 560, h: 162 });
    expect(await lastArgs('resize_window')).toEqual({ width: 820, height: 228 });
    expect(await lastArgs('plugin:window|set_drawn_area')).toEqual({ x: 130, y: 0, w: 560, h: 147, radius: 22 });
    // The drag handle shows while the pointer is on the lintel, fuller under the pointer itself.
    await expect.poll(handleOpacity).toBe(0.5);
    const handle = (await page.locator('[data-drag-handle]').boundingBox())!;
    await page.mouse.move(handle.x + handle.width / 2, handle.y + 2);
    await expect.poll(handleOpacity).toBe(0.8);
    await page.mouse.move(5, 290);
    await expect.poll(handleOpacity).toBe(0.5);
    await page.screenshot({ path: join(shots, 'lintel-hovered.png') });
  });

  it('shows a widget page at its size from the navigation', async () => {
    await page.getByRole('button', { name: 'Page 1', exact: true }).click();
    await settled('expanded', 487, 210);
    expect(await lastArgs('set_hit_rect')).toEqual({ x: 166.5, y: 0, w: 487, h: 224 });
    expect(await lastArgs('resize_window')).toEqual({ width: 820, height: 290 });
    await page.screenshot({ path: join(shots, 'lintel-expanded.png') });
  });

  it('collapses when the pointer leaves, and steers the volume with the wheel', async () => {
    await emit('lintel-leave');
    await settled('collapsed', 116, 36);
    const box = (await page.locator('[data-shape]').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -100);
    await settled('collapsed', 200, 36);
    expect(await lastArgs('set_volume')).toEqual({ level: 0.45 });
    await expect.poll(() => page.locator('[data-hud="volume"]').textContent()).toContain('45VOL');
    expect(await page.locator('[data-hud="volume"] svg').getAttribute('data-waves')).toBe('2');
    await expect.poll(handleOpacity).toBe(0);
    await page.screenshot({ path: join(shots, 'lintel-volume.png') });
  });

  it('opens the settings window on a right click', async () => {
    await page.locator('[data-shape]').click({ button: 'right' });
    await expect.poll(() => lastArgs('open_control_center')).toEqual({});
  });

  it('answers the hotkeys and dropped files', async () => {
    await emit('toggle-lintel');
    // After a collapse the hotkey shows the music panel at a widget page's size.
    await settled('expanded', 487, 210);
    expect(await page.locator('[data-module]').getAttribute('data-module')).toBe('none');
    await emit('toggle-lintel');
    await settled('collapsed', 116, 36);
    await emit('toggle-usage-meter');
    await settled('expanded', 460, 280);
    expect(await lastArgs('resize_window')).toEqual({ width: 820, height: 360 });
    await emit('filedrop://dropped', ['/home/u/a.txt']);
    await expect.poll(() => page.locator('[aria-label="File drop"] .rounded-full').count()).toBe(1);
    await emit('lintel-leave');
    await settled('collapsed', 116, 36);
  });
});

// Answers of the core's clipboard and file share, set while the page runs.
const answer = (cmd: string, how: { reply?: unknown; fail?: string }) =>
  page.evaluate(
    ([cmd, how]) => {
      const fake = window.__TIRVANE_FAKE__;
      if (how.fail !== undefined) fake.fail(cmd, how.fail);
      else fake.reply(cmd, how.reply);
    },
    [cmd, how] as const,
  );

describe('the clipboard shelf and the file drop', () => {
  it('keeps what is copied and shows it in the shelf', async () => {
    await answer('get_clipboard_image', { fail: 'the clipboard holds no image' });
    await answer('get_clipboard_text', { reply: 'https://example.com/a/rather/long/address?with=query' });
    await answer('get_clipboard_sequence', { reply: 1 });
    await emit('lintel-enter');
    await page.getByRole('button', { name: 'Clipboard shelf', exact: true }).click();
    await settled('expanded', 400, 200);
    await expect.poll(() => page.locator('[data-item]').count(), { timeout: 5_000 }).toBe(1);
    await answer('get_clipboard_text', { reply: 'const shelf = useClipboardStore();' });
    await answer('get_clipboard_sequence', { reply: 2 });
    await expect.poll(() => page.locator('[data-item]').count(), { timeout: 5_000 }).toBe(2);
    await page.screenshot({ path: join(shots, 'lintel-shelf.png') });
  });

  it('sends dropped files and draws the core\'s QR code under the page\'s policy', async () => {
    const svg = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../tests/util/golden/qr-share-url.svg'));
    await answer('start_file_server', {
      reply: { url: 'http://192.168.1.123:49152/?t=0123456789abcdef0123456789abcdef', qr_base64: svg.toString('base64'), port: 49152 },
    });
    await answer('stop_file_server', { reply: null });
    await emit('filedrop://dropped', ['/home/u/Pictures/beach.jpg', '/home/u/report.pdf', '/home/u/notes.md']);
    await page.getByRole('button', { name: 'File drop', exact: true }).click();
    await settled('expanded', 480, 260);
    await expect.poll(() => page.locator('[data-view="tray"]').count()).toBe(1);
    // This browser has no asset scheme of the shell: the picture falls back to its icon.
    await expect.poll(() => page.locator('[data-file="beach.jpg"] [data-icon]').count()).toBe(1);
    await page.screenshot({ path: join(shots, 'lintel-filedrop-tray.png') });
    await page.getByRole('button', { name: 'Send via QR' }).click();
    const qr = page.locator('img[data-qr]');
    await expect.poll(() => qr.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(205);
    // The file the hotkey test dropped is still staged, first.
    expect(await lastArgs('start_file_server')).toEqual({
      paths: ['/home/u/a.txt', '/home/u/Pictures/beach.jpg', '/home/u/report.pdf', '/home/u/notes.md'],
    });
    await page.screenshot({ path: join(shots, 'lintel-filedrop-qr.png') });
    await emit('file-server-connection', 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)');
    await expect.poll(() => page.locator('[data-view="connected"]').textContent()).toContain('iPhone');
    await page.screenshot({ path: join(shots, 'lintel-filedrop-connected.png') });
    const unknownScheme = (p: string) => p.includes('net::ERR_UNKNOWN_URL_SCHEME');
    const { problems } = lintel;
    expect(problems.filter(unknownScheme).length).toBeGreaterThan(0);
    problems.splice(0, problems.length, ...problems.filter((p) => !unknownScheme(p)));
    await emit('lintel-leave');
    // Collapsed, the share stays in view: the row's pill names the device, at the row's width.
    await settled('collapsed', 320, 36);
    await expect.poll(() => page.locator('[data-left="file"]').textContent()).toContain('iPhone');
    await page.screenshot({ path: join(shots, 'lintel-filedrop-collapsed.png') });
  });
});
