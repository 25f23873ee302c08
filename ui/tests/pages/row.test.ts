// The collapsed row with each of its pills, under the program's policy: the file share, the CI
// run and the next event.
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { collectErrors, screenshots, usePages } from './setup';

const shots = screenshots('widgets');
const rig = usePages({ harness: 'row' });
let page: Page;
const problems: string[] = [];

beforeAll(async () => {
  page = await rig.browser.newPage({ viewport: { width: 360, height: 420 } });
  collectErrors(page, problems);
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  await page.goto(rig.harness.url, { waitUntil: 'load' });
});

const scene = (name: string) => page.locator(`[data-scene="${name}"]`);

describe('the collapsed row', () => {
  it('draws each pill beside the clock, and the clock alone in the middle', async () => {
    await expect.poll(() => scene('file-serving').locator('[data-left]').textContent()).toBe('3 files');
    expect(await scene('file-connected').locator('[data-left]').textContent()).toBe('Pixel 8');
    expect(await scene('ci-building').locator('[data-left]').textContent()).toBe('hello-worldbuilding');
    expect(await scene('nothing').locator('[data-left]').count()).toBe(0);
    // Without a left item the clock stands in the middle.
    const row = (await scene('nothing').boundingBox())!;
    const clock = (await scene('nothing').locator('[data-led-clock]').boundingBox())!;
    expect(Math.abs(clock.x + clock.width / 2 - (row.x + row.width / 2))).toBeLessThan(6);
    await page.waitForTimeout(600);
    await page.screenshot({ path: join(shots, 'rows.png') });
    expect(problems).toEqual([]);
  });
});
