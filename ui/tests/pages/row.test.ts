// The collapsed row with each of its pills, under the program's policy: the file share, the CI
// run and the next event.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchChromium, startHarness, startPageServer, type PageServer } from './setup';

const shots = resolve(dirname(fileURLToPath(import.meta.url)), '../../test-results/widgets');

let pages: PageServer;
let harness: PageServer;
let browser: Browser;
let page: Page;
const problems: string[] = [];

beforeAll(async () => {
  [pages, browser] = await Promise.all([startPageServer(), launchChromium()]);
  harness = await startHarness('row', pages);
  mkdirSync(shots, { recursive: true });
  page = await browser.newPage({ viewport: { width: 360, height: 420 } });
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  await page.goto(harness.url, { waitUntil: 'load' });
});

afterAll(async () => {
  await browser?.close();
  harness?.stop();
  pages?.stop();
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
