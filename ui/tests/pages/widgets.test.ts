// The lintel page's widgets and its collapsed row, under the real policy with the fake bridge:
// each widget drawn on its page, the grid's dividers, the placeholder and the row's pills.
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { failOnProblems, openLintelPage, screenshots, usePages, type LintelPage } from './setup';

const shots = screenshots('widgets');
const rig = usePages();
let lintel: LintelPage;
let page: Page;

const minutesAgo = (n: number) => new Date(Date.now() - n * 60_000).toISOString();

// The machine's figures, stock quotes and GitHub's token, and the pages, alarms and symbols stored.
function prepare() {
  const fake = window.__TIRVANE_FAKE__;
  fake.reply('set_volume', null);
  fake.reply('get_battery_info', { percent: 64, is_charging: false, is_plugged_in: false, time_remaining_min: 200, power_source: 'battery' });
  fake.reply('unprotect_github_token', 'ghp_fixture');
  // What plays: the test changes it through window.__media.
  const empty = { title: '', artist: '', album: '', album_art_base64: null, is_playing: false, position_ms: 0,
    duration_ms: 0, source_app: '', is_shuffled: false, repeat_mode: 'none' };
  Object.assign(window, { __media: empty });
  fake.answer('get_media_info', () => (window as unknown as { __media: unknown }).__media);
  fake.reply('fetch_artist_pic', null);
  fake.reply('get_system_stats', { cpu_percent: 67.4, ram_percent: 52.3, ram_used_gb: 8.2, ram_total_gb: 15.6,
    gpu_percent: null, net_download_mbps: 12.7, net_upload_mbps: 0.4 });
  fake.reply('get_connected_devices', [
    { id: 'laptop', name: 'This PC', battery: 64, battery_known: true, device_type: 'laptop', charging: false, connected: true },
    { id: 'mac:AA', name: 'Studio Headphones with a long name', battery: 80, battery_known: true, device_type: 'headphones', charging: false, connected: true },
    { id: 'mac:BB', name: 'Mouse', battery: 0, battery_known: false, device_type: 'mouse', charging: false, connected: true },
  ]);
  const day = 1_700_000_000;
  fake.answer('fetch_stock_quote', ({ symbol }: { symbol: string }) => {
    if (symbol === 'AAPL') {
      const sparkline = [180, 181.5, 181, 183, 182.2, 184, 186.1, 185, 187.3, 186.8, 188.9, 189.5];
      return { symbol, price: 189.5, prev_close: 180, change: 9.5, change_pct: 5.28, sparkline,
        timestamps: sparkline.map((_, i) => day + i * 1800), market_state: 'REGULAR', currency: 'USD', exchange: 'NasdaqGS' };
    }
    if (symbol === '^GSPC') {
      return { symbol, price: 4950.2, prev_close: 0, change: -12.4, change_pct: null, sparkline: [4970, 4962, 4958, 4950.2],
        timestamps: [day, day + 3600, day + 7200, day + 10800], market_state: 'CLOSED', currency: 'USD', exchange: 'SNP' };
    }
    return null;
  });

  const pages = [
    ['clock', 'system'],
    ['pomodoro', 'alarm', 'device-battery'],
    ['finance'],
    [null, 'no-such-widget'],
  ].map((ids, i) => ({ id: `page-${i + 1}`, slotConfig: { slotCount: ids.length, slots: ids.map((widgetId) => ({ widgetId })) } }));
  const record = (state: unknown, version = 0) => JSON.stringify({ state, version });
  localStorage.setItem('tirvane-widget-store', record({ pages, currentPage: 0 }, 10));
  localStorage.setItem('tirvane-finance', record({ symbols: ['AAPL', '^GSPC', 'NONE'] }));
  localStorage.setItem('tirvane-alarms', record({ alarms: [
    { id: 'a1', time: '23:00', label: 'Lights out', enabled: true, days: [] },
    { id: 'a2', time: '06:15', label: 'Run', enabled: true, days: [] },
    { id: 'a3', time: '07:30', label: 'Alarm', enabled: false, days: [] },
    { id: 'a4', time: '12:00', label: 'Lunch', enabled: true, days: [] },
  ] }));
  localStorage.setItem('tirvane-settings', record({ githubUsername: 'octocat', githubAuthState: 'authenticated',
    githubTokenProtected: 'sealed' }, 1));
}

beforeAll(async () => {
  lintel = await openLintelPage(rig.browser, { prepare });
  page = lintel.page;
  // The music panel's artwork search finds nothing.
  await page.route('https://itunes.apple.com/**', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: '{"results":[]}' }),
  );
  // GitHub: the user's latest push, and that repository's latest Actions run, building.
  await page.route('https://api.github.com/**', (route) => {
    const url = new URL(route.request().url());
    const auth = route.request().headers()['authorization'];
    if (auth !== 'token ghp_fixture') return route.fulfill({ status: 401, body: '{}' });
    const json = (body: unknown) =>
      route.fulfill({ status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(body) });
    if (url.pathname === '/users/octocat/events') {
      return json([{ type: 'WatchEvent', repo: { name: 'octocat/starred' } }, { type: 'PushEvent', repo: { name: 'octocat/hello-world' } }]);
    }
    if (url.pathname === '/repos/octocat/hello-world/actions/runs') {
      return json({ total_count: 1, workflow_runs: [{ status: 'in_progress', conclusion: null, updated_at: minutesAgo(1) }] });
    }
    return route.fulfill({ status: 404, body: '{}' });
  });
  await lintel.load(rig.server);
});

failOnProblems(() => lintel.problems);

const argsOf = (cmd: string) => lintel.argsOf(cmd);
const emit = (event: string, payload?: unknown) => lintel.emit(event, payload);
const settled = (state: string, w: number, h: number) => lintel.settled(state, w, h);

const shoot = async (name: string) => {
  // Past the springs of the widgets' entry.
  await page.waitForTimeout(700);
  const box = (await page.locator('[data-shape]').boundingBox())!;
  await page.screenshot({ path: join(shots, `${name}.png`), clip: { x: box.x - 24, y: 0, width: box.width + 48, height: box.height + 24 } });
};

const storedWidths = (index: number) =>
  page.evaluate((index) => JSON.parse(localStorage.getItem('tirvane-widget-store')!).state.pages[index].slotConfig.slotWidths, index);

async function openPage(n: number, w: number) {
  if ((await page.locator('[data-shape]').getAttribute('data-state')) !== 'expanded') await emit('lintel-enter');
  await page.getByRole('button', { name: `Page ${n}`, exact: true }).click();
  await settled('expanded', w, 210);
}

// A 2 × 2 picture in four colours.
const ARTWORK = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DwHwyBNDMDA8N/AMsXB/9ChpFaAAAAAElFTkSuQmCC';
const play = (media: Record<string, unknown> | null) =>
  page.evaluate((media) => {
    const w = window as unknown as { __media: Record<string, unknown> };
    w.__media = media ? { ...w.__media, ...media } : { ...w.__media, is_playing: false };
  }, media);
const marqueeOffset = () =>
  page.locator('[data-marquee] > div').evaluate((el) => new DOMMatrix(getComputedStyle(el).transform).m41);

describe('the collapsed row', () => {
  it('shows what plays: its artwork and badge, and a title too long for it scrolling', async () => {
    await play({ title: 'A title far too long to fit in the row at once', artist: 'Some Band', is_playing: true,
      source_app: 'spotify', album_art_base64: ARTWORK });
    await settled('collapsed', 320, 36);
    const item = page.locator('[data-left="media"]');
    await expect.poll(() => item.locator('[data-marquee]').textContent()).toBe('A title far too long to fit in the row at once·Some Band');
    expect(await item.locator('[data-corner-badge]').getAttribute('data-corner-badge')).toBe('spotify');
    expect(await item.locator('img').getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    // The artwork's accent, opaque, replaces the starting white.
    await expect.poll(() => item.locator('[data-marquee] span').first().evaluate((el) => getComputedStyle(el).color))
      .not.toBe('rgba(255, 255, 255, 0.85)');
    expect(await marqueeOffset()).toBe(0);
    await expect.poll(marqueeOffset, { timeout: 5000 }).toBeLessThan(-3);
    const moved = await marqueeOffset();
    expect(Number.isInteger(moved)).toBe(true);
    await shoot('row-music');
  });

  it('shows the CI run of the last pushed repository, the clock and the alarm dot once nothing plays', async () => {
    await play(null);
    const ci = page.locator('[data-left="ci"]');
    await expect.poll(() => ci.textContent()).toBe('hello-worldbuilding');
    expect(await page.locator('[data-led-clock]').textContent()).toMatch(/^\d\d:\d\d$/);
    expect(await page.locator('[data-alarm-dot]').count()).toBe(1);
    await shoot('row-ci');
  });
});

describe('the widget grid', () => {
  it('lays out two slots: the clock and the system card with its figures', async () => {
    await openPage(1, 487);
    const system = page.locator('[data-widget="system"]');
    // The first poll comes 2 s after mount.
    await expect.poll(() => system.locator('[data-bar="NET"] [data-value]').textContent(), { timeout: 5000 }).toBe('↑400K ↓13M');
    await expect.poll(() => system.locator('[data-bar="CPU"] [data-value]').textContent()).toBe('67%');
    expect(await system.locator('[data-bar="GPU"]').count()).toBe(0);
    expect(await page.locator('[data-widget="clock"] [data-digit]').count()).toBe(4);
    await shoot('page-clock-system');
  });

  it('lays out three slots, and its dividers drag and reset', async () => {
    await openPage(2, 700);
    await expect.poll(() => page.locator('[data-widget="device-battery"] [data-status]').textContent()).toBe('On battery');
    const alarm = page.locator('[data-widget="alarm"]');
    expect(await alarm.locator('[data-headline]').textContent()).toContain('6:15 AM');
    expect(await alarm.locator('li').allTextContents()).toEqual(['7:30 AMAlarm', '12:00 PMLunch', '11:00 PMLights out']);
    expect(await page.locator('[data-widget="pomodoro"] [data-time]').textContent()).toBe('25:00');
    await shoot('page-pomodoro-alarm-devices');

    const slot = (k: number) => page.locator(`[data-slot="${k}"]`).boundingBox().then((b) => b!.width);
    const even = await slot(0);
    const divider = (await page.locator('[data-divider]').first().boundingBox())!;
    await page.mouse.move(divider.x + 3, divider.y + 50);
    await page.mouse.down();
    await page.mouse.move(divider.x - 400, divider.y + 50, { steps: 8 });
    await page.mouse.up();
    // Stopped at a tenth of the page; the third slot keeps its share.
    const widths = await storedWidths(1);
    expect(widths[0]).toBeCloseTo(0.1, 5);
    expect(widths[1]).toBeCloseTo(2 / 3 - 0.1, 5);
    expect(widths[2]).toBeCloseTo(1 / 3, 5);
    expect(await slot(0)).toBeCloseTo(0.1 * (700 - 12 - 14), 0);
    await shoot('page-dragged');
    await page.locator('[data-divider]').first().dblclick();
    expect(await storedWidths(1)).toEqual([1 / 3, 1 / 3, 1 / 3]);
    expect(await slot(0)).toBeCloseTo(even, 0);
  });

  it('shows the finance cards, their chart and tooltip, and steps sideways', async () => {
    await openPage(3, 240);
    const card = page.locator('[data-card="AAPL"]');
    await expect.poll(() => card.locator('[data-exchange]').textContent()).toBe('NASDAQGS');
    expect(await card.locator('[data-change-pct]').textContent()).toBe('+5.28%');
    expect(await card.locator('[data-axis-label]').evaluateAll((els) => els.map((e) => e.getAttribute('data-axis-label')))).toEqual(['0', '3', '6', '8', '11']);
    await shoot('page-finance');
    const chart = (await card.locator('[data-chart]').boundingBox())!;
    await page.mouse.move(chart.x + 2, chart.y + chart.height / 2);
    await expect.poll(() => card.locator('[data-tooltip]').textContent()).toMatch(/^\$180\.00/);
    await shoot('page-finance-hover');
    await page.mouse.wheel(40, 0);
    const second = page.locator('[data-card="^GSPC"]');
    await expect.poll(async () => Math.round((await second.boundingBox())!.x)).toBe(Math.round(chart.x - 14));
    expect(await second.locator('[data-change-pct]').textContent()).toBe('—');
    expect(await second.textContent()).toContain('CLOSED');
    await shoot('page-finance-closed');
  });

  it('shows "Add widget" in an empty slot and one whose widget is not registered, and opens the settings window', async () => {
    await openPage(4, 487);
    expect(await page.locator('[data-placeholder]').allTextContents()).toEqual(['Add widget', 'Add widget']);
    const before = (await argsOf('open_control_center')).length;
    await page.locator('[data-placeholder]').first().click();
    await expect.poll(async () => (await argsOf('open_control_center')).length).toBe(before + 1);
  });

  it('shows the running focus timer in the collapsed row', async () => {
    await openPage(2, 700);
    await page.getByRole('button', { name: 'Start' }).click();
    await emit('lintel-leave');
    await settled('collapsed', 320, 36);
    await expect.poll(() => page.locator('[data-focus-pill]').getAttribute('aria-label')).toMatch(/^FOCUS 24:5\d$/);
    await shoot('row-focus');
  });
});
