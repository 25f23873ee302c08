// The alert banner in the lintel page under its real policy: every sample the settings window can
// ask for, at its size with its glyph, as drawn.
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { failOnProblems, loadLintelPage, screenshots, usePages, type LintelPage } from './setup';

const shots = screenshots('alerts');
const rig = usePages();
let lintel: LintelPage;
let page: Page;

beforeAll(async () => {
  lintel = await loadLintelPage(rig, { height: 200 });
  page = lintel.page;
});

failOnProblems(() => lintel.problems);

const preview = (kind: string) => lintel.emit('alert-preview', { kind });

async function shapeSettles(w: number, h: number) {
  await page.waitForFunction(
    ([w, h]) => {
      const box = document.querySelector('[data-shape]')?.getBoundingClientRect();
      return !!box && Math.abs(box.width - w!) < 0.5 && Math.abs(box.height - h!) < 0.5;
    },
    [w, h],
    { timeout: 10_000 },
  );
}

describe('alert samples', () => {
  it.each([
    ['claudeUsage', 'claude-usage-75', 'alert', 'gauge', 300, 82],
    ['charging', 'charging', 'alert', 'bolt', 300, 82],
    ['batteryLow', 'battery-low-18', 'alert', 'cell', 300, 82],
    ['batteryFull', 'battery-full', 'alert', 'cell', 300, 82],
    ['memory', 'memory', 'alert', 'chip', 300, 82],
    ['device', 'device-connect', 'alert', 'device', 300, 82],
    ['network', 'network-drop', 'alert', 'wifi', 300, 82],
    ['alarm', 'alarm', 'alert', 'bell', 310, 108],
    ['pomodoro', 'pomodoro-focus', 'alert', 'timer', 300, 82],
    ['reminder', 'reminder', 'alert', 'bell', 300, 82],
    ['calendar', 'calendar', 'alert', 'dateTile', 300, 82],
    ['invite', 'invite', 'alert', 'dateTile', 310, 108],
    ['update', 'update', 'alert', 'download', 310, 108],
    ['appNotifications', 'message', 'message', null, 340, 115],
    ['anything else', 'toast', 'system', null, 310, 66],
  ])('%s: the %s sample', async (kind, name, type, glyph, w, h) => {
    await preview(kind);
    const banner = page.locator(`[data-banner="${type}"][data-item^="sample-${name}-"]`);
    await banner.waitFor({ timeout: 5_000 });
    await shapeSettles(w, h);
    if (glyph) expect(await banner.locator(`[data-glyph="${glyph}"]`).count()).toBe(1);
    const shape = (await page.locator('[data-shape]').boundingBox())!;
    // The close button of an in-app alert shows once the pointer is over the banner.
    await page.mouse.move(shape.x + shape.width / 2, shape.y + 20);
    await page.screenshot({ path: join(shots, `${name}.png`), clip: { x: shape.x - 20, y: 0, width: shape.width + 40, height: shape.height + 20 } });
    await banner.locator('[data-close]').click();
    await banner.waitFor({ state: 'detached', timeout: 5_000 });
    await page.mouse.move(5, 190);
  });

  it('shows the volume display at 65 for its switch', async () => {
    await preview('volumeHud');
    await expect.poll(() => page.locator('[data-hud="volume"]').textContent()).toContain('65VOL');
    await page.screenshot({ path: join(shots, 'volume-hud.png') });
  });
});
