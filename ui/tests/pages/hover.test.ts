// The pointer moving over the lintel while nothing under it changes costs no render and no
// change of the page: React's commits are counted by a stand-in for its developer tools' hook,
// the page's changes by a mutation observer.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { failOnProblems, loadLintelPage, usePages, type LintelPage } from './setup';

declare global {
  interface Window {
    __commits: number;
    __mutations: number;
  }
}

const rig = usePages();
let lintel: LintelPage;
let page: Page;

// Before React loads: it reports each commit to the hook it finds. The page's clock stands
// still (its grid waits for a turn that never comes), so nothing else changes the page.
function countCommits() {
  const now = Date.now();
  Date.now = () => now;
  window.__commits = 0;
  window.__mutations = 0;
  Object.defineProperty(window, '__REACT_DEVTOOLS_GLOBAL_HOOK__', {
    value: {
      supportsFiber: true,
      renderers: new Map(),
      inject: () => 1,
      checkDCE: () => {},
      onCommitFiberRoot: () => void window.__commits++,
      onCommitFiberUnmount: () => {},
      onPostCommitFiberRoot: () => {},
    },
  });
  addEventListener('DOMContentLoaded', () => {
    new MutationObserver((records) => void (window.__mutations += records.length)).observe(document, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
  });
}

beforeAll(async () => {
  lintel = await loadLintelPage(rig, { prepare: countCommits });
  page = lintel.page;
});

failOnProblems(() => lintel.problems);

const counts = () => page.evaluate(() => ({ commits: window.__commits, mutations: window.__mutations }));

// Back and forth along a row of the shape, one move at a time, as a pointer does.
async function sweep(y: number, from: number, to: number) {
  for (let x = from; x <= to; x += 8) await page.mouse.move(x, y);
  for (let x = to; x >= from; x -= 8) await page.mouse.move(x, y);
}

async function sweepQuietly(y: number, from: number, to: number) {
  await page.waitForTimeout(300);
  const before = await counts();
  await sweep(y, from, to);
  expect(await counts()).toEqual(before);
}

describe('the pointer moving over the lintel', () => {
  it('renders nothing over the collapsed pill', async () => {
    await lintel.settled('collapsed', 116, 36);
    const shape = (await page.locator('[data-shape]').boundingBox())!;
    await sweepQuietly(shape.y + shape.height / 2, shape.x + 2, shape.x + shape.width - 2);
  });

  it('renders nothing over the open panel\'s navigation, across its buttons', async () => {
    await lintel.emit('lintel-enter');
    await lintel.settled('expanded', 560, 148);
    const nav = (await page.locator('nav').boundingBox())!;
    await sweepQuietly(nav.y + nav.height / 2, nav.x + 2, nav.x + nav.width - 2);
    const before = await counts();
    // The counters count: the pointer on the drag handle brightens it, one render.
    const handle = (await page.locator('[data-drag-handle]').boundingBox())!;
    await page.mouse.move(handle.x + handle.width / 2, handle.y + 2);
    await expect.poll(async () => (await counts()).commits).toBeGreaterThan(before.commits);
  });
});
