// Both pages as the program serves them, under their real content security policy.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { addFakeBridge, collectErrors, failOnProblems, reportRefusals, usePages } from './setup';

const rig = usePages();

interface Loaded {
  page: Page;
  policy: string;
  problems: string[];
}

// Anything the page complains about, refuses or fails to fetch ends up in `problems`.
async function load(path: string): Promise<Loaded> {
  const context = await rig.browser.newContext();
  const page = await context.newPage();
  const problems: string[] = [];
  await reportRefusals(page, problems);
  await addFakeBridge(page);
  collectErrors(page, problems);
  page.on('requestfailed', (r) => problems.push(`failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });

  const response = await page.goto(rig.server.url + path, { waitUntil: 'load' });
  expect(response?.status()).toBe(200);
  return { page, policy: response?.headers()['content-security-policy'] ?? '', problems };
}

describe.each([
  ['/index.html', 'Tirvane', 'main'],
  ['/control-center.html', 'Tirvane Settings', 'control-center'],
])('%s', (path, title, label) => {
  let loaded: Loaded;

  beforeAll(async () => {
    loaded = await load(path);
  });

  afterAll(async () => {
    await loaded?.page.context().close();
  });

  failOnProblems(() => loaded.problems);

  it('is the page, with its root and without inline script', async () => {
    const { page } = loaded;
    expect(await page.title()).toBe(title);
    expect(await page.locator('#root').count()).toBe(1);
    expect(await page.locator('script:not([src])').count()).toBe(0);
    expect(await page.locator('script[type="module"][src^="/assets/"]').count()).toBe(1);
  });

  it('has its style block under the nonce of its policy', async () => {
    const { page, policy } = loaded;
    const nonce = await page.evaluate(() => document.querySelector('style')?.nonce ?? '');
    expect(nonce).not.toBe('');
    expect(nonce).not.toBe('__TIRVANE_STYLE_NONCE__');
    expect(policy).toMatch(/^default-src 'self'; /);
    expect(policy).toContain(`'nonce-${nonce}'`);
  });

  it('applies the shared style sheet and loads every face it names', async () => {
    const { page } = loaded;
    const result = await page.evaluate(async () => {
      const faces = [
        ['400 16px "Geist"', 'Aa'],
        ['700 16px "Geist"', 'Привет'],
        ['500 16px "Geist"', 'Łódź'],
        ['400 16px "Geist Mono"', '0123'],
        ['700 16px "Geist Mono"', '0123'],
        ['16px "Bebas Neue"', 'BIG'],
        ['16px "LED Dot-Matrix"', '12:30'],
      ];
      const loaded = await Promise.all(
        faces.map(async ([font, text]) => {
          const found = await document.fonts.load(font!, text);
          return found.length > 0 && found.every((face) => face.status === 'loaded');
        }),
      );
      const root = getComputedStyle(document.documentElement);
      return {
        loaded,
        accent: root.getPropertyValue('--accent').trim(),
        family: getComputedStyle(document.body).fontFamily,
      };
    });
    expect(result.loaded).toEqual(result.loaded.map(() => true));
    expect(result.accent).toBe('#0a84ff');
    expect(result.family).toMatch(/^"?Geist"?,/);
  });

  it('serves the icon', async () => {
    const icon = await loaded.page.evaluate(async () => {
      const response = await fetch('/favicon.svg');
      return { status: response.status, type: response.headers.get('content-type') };
    });
    expect(icon).toEqual({ status: 200, type: expect.stringMatching(/^image\/svg\+xml/) });
  });

  it('tells the core once that it may be shown, from the settings window only', async () => {
    const { page } = loaded;
    const readyCalls = () => page.evaluate(() => window.__TIRVANE_FAKE__.argsOf('control_center_ready').length);
    if (label === 'control-center') await expect.poll(readyCalls).toBeGreaterThan(0);
    expect(await readyCalls()).toBe(label === 'control-center' ? 1 : 0);
  });

  it('reaches the fake bridge in place of the core', async () => {
    const answer = await loaded.page.evaluate(async () => {
      return {
        label: window.__TIRVANE_FAKE__.label,
        version: await window.__TIRVANE__!.invoke('plugin:app|version'),
      };
    });
    expect(answer).toEqual({ label, version: '1.1.1' });
  });
});
