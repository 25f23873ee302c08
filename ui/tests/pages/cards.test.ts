// Every alert card and glyph under the program's policy, drawn as the user sees them, and with
// reduced motion at the end of their animations at once.
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';

import { addFakeBridge, collectErrors, screenshots, usePages } from './setup';

const shots = screenshots('cards');
const rig = usePages({ harness: 'cards' });
const problems: string[] = [];

async function open(reducedMotion: 'reduce' | 'no-preference'): Promise<Page> {
  const page = await rig.browser.newPage({ viewport: { width: 600, height: 1100 }, reducedMotion });
  collectErrors(page, problems);
  await addFakeBridge(page, (icon) => window.__TIRVANE_FAKE__.reply('get_app_icon', icon), ICON);
  await page.goto(rig.harness.url, { waitUntil: 'load' });
  return page;
}

// A 2 x 2 PNG, as the core answers an app's icon.
const ICON =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP4z8DwHwSZGBgYGBgYAAA1AwP/1ba9pwAAAABJRU5ErkJggg==';

const CARDS = ['alert', 'message-reply', 'message-avatar', 'message-open', 'call', 'meeting', 'system', 'calendar'];

describe('alert cards', () => {
  it('draws each card with its parts', async () => {
    const page = await open('no-preference');
    const scene = (name: string) => page.locator(`[data-scene="${name}"]`);
    await scene('calendar').waitFor();
    await page.waitForTimeout(2600);
    for (const name of CARDS) await scene(name).screenshot({ path: join(shots, `${name}.png`) });
    await page.screenshot({ path: join(shots, 'all.png'), fullPage: true });

    expect(await scene('message-reply').locator('[data-reply]').getAttribute('placeholder')).toBe('Reply to Emma Johnson…');
    expect(await scene('message-reply').locator('[data-app-icon="brand"]').getAttribute('data-brand')).toBe('whatsapp');
    expect(await scene('message-avatar').locator('[data-avatar="picture"] img').count()).toBe(1);
    expect(await scene('message-open').locator('[data-open-source]').textContent()).toBe('Open Notes');
    expect(await scene('message-open').locator('[data-avatar="initials"]').textContent()).toBe('😀M');
    // An app without a brand shows the icon the core found for it.
    expect(await scene('system').locator('[data-app-icon="image"] img').count()).toBe(1);
    // Teams has a colour and a scheme but no logo.
    expect(await scene('meeting').locator('[data-app-icon="brand"]').count()).toBe(0);
    expect(await scene('meeting').textContent()).toContain('3:00 pm');
    expect(await scene('call').textContent()).toContain('via Phone Link');
    expect(problems.splice(0)).toEqual([]);
    await page.close();
  });
});

describe('glyphs', () => {
  it('shows every glyph at its end state at once with reduced motion', async () => {
    const page = await open('reduce');
    const glyphs = page.locator('[data-scene="glyphs"]');
    await glyphs.waitFor();
    await glyphs.screenshot({ path: join(shots, 'glyphs-reduced.png') });
    // An offline wifi: dimmed arcs and the whole slash, without waiting for any animation.
    const wifi = page.locator('[data-glyph-scene="wifi-off"]');
    const arcs = await wifi.locator('[data-arc]').evaluateAll((els) => els.map((e) => getComputedStyle(e).opacity));
    expect(arcs).toEqual(['0.15', '0.15', '0.15']);
    const slash = await wifi.locator('[data-slash]').evaluate((e) => ({
      dash: e.getAttribute('stroke-dasharray'),
      length: e.getAttribute('pathLength'),
    }));
    expect(slash.length).toBe('1');
    expect(slash.dash?.split(/[ ,]+/)[0]).toBe('1');
    const surface = await page.locator('[data-glyph-scene="bolt"] [data-surface]').evaluate((e) => e.getAttribute('transform') ?? getComputedStyle(e).transform);
    expect(surface).toMatch(/27\.4|matrix\(1, 0, 0, 1, 0, 27\.4\)/);
    expect(problems.splice(0)).toEqual([]);
    await page.close();
  });

  it('moves while motion is allowed', async () => {
    const page = await open('no-preference');
    await page.locator('[data-scene="glyphs"]').waitFor();
    await page.waitForTimeout(2600);
    await page.locator('[data-scene="glyphs"]').screenshot({ path: join(shots, 'glyphs.png') });
    expect(problems.splice(0)).toEqual([]);
    await page.close();
  });
});
