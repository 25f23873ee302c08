// The lintel page under its real policy with the fake bridge: its three states, as drawn.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { launchChromium, openLintelPage, startPageServer, type LintelPage, type PageServer } from './setup';

const shots = resolve(dirname(fileURLToPath(import.meta.url)), '../../test-results');

let server: PageServer;
let browser: Browser;
let lintel: LintelPage;
let page: Page;

beforeAll(async () => {
  [server, browser] = await Promise.all([startPageServer(), launchChromium()]);
  mkdirSync(shots, { recursive: true });
  lintel = await openLintelPage(browser, () => {
    type Answers = {
      reply(cmd: string, v: unknown): Answers;
      answer(cmd: string, fn: (args: { level: number }) => unknown): Answers;
      fail(cmd: string, error: string): Answers;
    };
    const fake = (window as unknown as { __TIRVANE_FAKE__: Answers }).__TIRVANE_FAKE__;
    // A machine whose sound follows what the page sets, without a backlight.
    let volume = 0.4;
    fake.answer('get_audio_info', () => ({ volume, muted: false, output_device: 'Speakers', input_device: 'None' }));
    fake.answer('set_volume', ({ level }) => void (volume = level));
    fake.fail('get_brightness', 'no brightness support');
    for (const cmd of ['resize_window', 'set_hit_rect', 'open_control_center', 'plugin:log|log',
      'set_hotkey_enabled', 'set_usage_meter_hotkey_enabled', 'start_dragging']) {
      fake.reply(cmd, null);
    }
  });
  page = lintel.page;
  const response = await page.goto(`${server.url}/index.html`, { waitUntil: 'load' });
  expect(response?.status()).toBe(200);
});

afterAll(async () => {
  await browser?.close();
  server?.stop();
});

afterEach(() => {
  expect(lintel.problems.splice(0)).toEqual([]);
});

const lastArgs = async (cmd: string) => (await lintel.argsOf(cmd)).at(-1) ?? null;
const emit = (event: string, payload?: unknown) => lintel.emit(event, payload);
const settled = (state: string, w: number, h: number) => lintel.settled(state, w, h);

describe('the lintel page', () => {
  it('starts collapsed and reports its window and rectangle', async () => {
    await settled('collapsed', 116, 36);
    await expect.poll(() => lastArgs('set_hit_rect')).toEqual({ x: 352, y: 0, w: 116, h: 50 });
    expect(await lastArgs('resize_window')).toEqual({ width: 820, height: 290 });
    expect(await lastArgs('set_hotkey_enabled')).toEqual({ enabled: true });
    await page.screenshot({ path: join(shots, 'lintel-collapsed.png') });
  });

  it('opens the music panel after the pointer rests on it', async () => {
    await emit('lintel-enter');
    await settled('expanded', 560, 148);
    expect(await lastArgs('set_hit_rect')).toEqual({ x: 130, y: 0, w: 560, h: 162 });
    expect(await lastArgs('resize_window')).toEqual({ width: 820, height: 228 });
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
