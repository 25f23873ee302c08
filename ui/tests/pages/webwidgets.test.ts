// The web-service widgets on the lintel's pages in Chromium, under the real policy with the fake
// bridge, the outside services answered by routes and the camera by Chromium's fake devices:
// a screenshot of each widget and of each weather scene.
import { join } from 'node:path';

import type { Browser, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { openLintelPage, screenshots, usePages, type LintelPage } from './setup';

const shots = screenshots('webwidgets');
const rig = usePages({ browsers: [['--use-fake-device-for-media-stream'], []] });
const camera = () => rig.browsers[0]!;
const noCamera = () => rig.browsers[1]!;

interface Seed {
  pages: (string | null)[][];
  settings: Record<string, unknown>;
  todos?: unknown;
}

function seed({ pages, settings, todos }: Seed) {
  window.__TIRVANE_FAKE__.reply('unprotect_github_token', 'ghp_fixture');
  const record = (state: unknown, version = 0) => JSON.stringify({ state, version });
  if (localStorage.getItem('tirvane-seeded')) return;
  localStorage.setItem('tirvane-seeded', '1');
  const slots = pages.map((ids, i) => ({ id: `page-${i + 1}`, slotConfig: { slotCount: ids.length, slots: ids.map((widgetId) => ({ widgetId })) } }));
  localStorage.setItem('tirvane-widget-store', record({ pages: slots, currentPage: 0 }, 10));
  localStorage.setItem('tirvane-settings', record(settings, 1));
  if (todos) localStorage.setItem('tirvane-todos', record(todos, 2));
}

const open = (browser: Browser, s: Seed) => openLintelPage(browser, { prepare: seed, arg: s });

async function showPage(lintel: LintelPage, n: number) {
  const { page } = lintel;
  if ((await page.locator('[data-shape]').getAttribute('data-state')) !== 'expanded') await lintel.emit('lintel-enter');
  await page.getByRole('button', { name: `Page ${n}`, exact: true }).click();
  await page.waitForFunction(() => document.querySelector<HTMLElement>('[data-shape]')?.dataset.state === 'expanded');
}

const shoot = async (page: Page, name: string, wait = 900) => {
  await page.waitForTimeout(wait);
  const box = (await page.locator('[data-shape]').boundingBox())!;
  await page.screenshot({ path: join(shots, `${name}.png`), clip: { x: box.x - 12, y: 0, width: box.width + 24, height: box.height + 12 } });
};

const cors = { 'access-control-allow-origin': '*' };

function forecast(code: number) {
  return {
    current: { temperature_2m: 18.6, apparent_temperature: 17.2, weathercode: code, relative_humidity_2m: 55 },
    daily: {
      time: ['2025-03-07', '2025-03-08', '2025-03-09', '2025-03-10', '2025-03-11'],
      weathercode: [code, 2, 61, 71, 95],
      temperature_2m_max: [19, 16, 12, 3, 14],
      temperature_2m_min: [9, 8, 6, -2, 7],
    },
  };
}

// 112 days ending today, a streak of 9.
function calendar() {
  const days = [];
  const today = new Date();
  for (let i = 111; i >= 0; i--) {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - i);
    const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    days.push({ date, contributionCount: i < 9 ? 1 + (i % 4) * 3 : i > 9 && (i * 7) % 13 > 8 ? (i * 5) % 14 : 0 });
  }
  return { data: { user: { contributionsCollection: { contributionCalendar: { totalContributions: 1234, weeks: [{ contributionDays: days }] } } } } };
}

describe('the weather and GitHub widgets', () => {
  let lintel: LintelPage;
  let code = 0;
  const weatherRequests: string[] = [];
  beforeAll(async () => {
    lintel = await open(camera(), {
      pages: [['weather', 'github-contributions']],
      settings: { weatherLat: 52.52, weatherLon: 13.41, weatherCity: 'Berlin', githubUsername: 'octocat', githubAuthState: 'authenticated', githubTokenProtected: 'sealed' },
    });
    await lintel.page.route('https://api.open-meteo.com/**', (route) => {
      weatherRequests.push(route.request().url());
      return route.fulfill({ status: 200, contentType: 'application/json', headers: cors, body: JSON.stringify(forecast(code)) });
    });
    await lintel.page.route('https://api.github.com/**', (route) => {
      // The collapsed row's CI pill: no recent pushes.
      if (new URL(route.request().url()).pathname === '/users/octocat/events') {
        return route.fulfill({ status: 200, contentType: 'application/json', headers: cors, body: '[]' });
      }
      const ok = route.request().headers()['authorization'] === 'bearer ghp_fixture' && new URL(route.request().url()).pathname === '/graphql';
      return route.fulfill({ status: ok ? 200 : 401, contentType: 'application/json', headers: cors, body: JSON.stringify(ok ? calendar() : {}) });
    });
    await lintel.load(rig.server);
  });

  it('shows the forecast over its scene, and the heat map with its streak', async () => {
    const { page } = lintel;
    await showPage(lintel, 1);
    const weather = page.locator('[data-widget="weather"]');
    await expect.poll(() => weather.locator('[data-label]').textContent()).toBe('Clear');
    expect(await weather.locator('[data-city]').textContent()).toBe('Berlin');
    expect(await weather.locator('[data-forecast] > div').allTextContents()).toEqual(['FRI19°9', 'SAT16°8', 'SUN12°6', 'MON3°-2', 'TUE14°7']);
    expect(weatherRequests).toHaveLength(1);
    const github = page.locator('[data-widget="github-contributions"]');
    await expect.poll(() => github.locator('[data-streak]').textContent()).toBe('9days');
    expect(await github.locator('[data-flame]').getAttribute('data-flame')).toBe('amber');
    expect(await github.locator('[data-cell]').count()).toBe(112);
    expect(await github.locator('[data-total]').textContent()).toBe('1,234 this year');
    await shoot(page, 'weather-github');
    expect(lintel.problems.splice(0)).toEqual([]);
  });

  it.each([
    [0, 'sunny'], [2, 'partly-cloudy'], [3, 'cloudy'], [45, 'foggy'], [53, 'drizzle'], [63, 'rainy'], [73, 'snowy'], [95, 'stormy'],
  ])('draws code %i as the %s scene', async (c, scene) => {
    const { page } = lintel;
    code = c;
    await page.reload({ waitUntil: 'load' });
    await showPage(lintel, 1);
    await expect.poll(() => page.locator('[data-widget="weather"] [data-scene]').getAttribute('data-scene')).toBe(scene);
    await shoot(page, `weather-${scene}`, 1200);
    expect(lintel.problems.splice(0)).toEqual([]);
  });
});

describe('the tasks and the daily quote', () => {
  it('lists the seeded tasks with their labels, adds one typed, and shows the day’s quotation', async () => {
    const today = new Date();
    const key = (n: number) => {
      const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() + n);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };
    const lintel = await open(camera(), {
      pages: [['todo', 'daily-mindset']],
      settings: {},
      todos: {
        tags: [{ id: 't1', name: 'home', color: '#5AC8FA' }, { id: 't2', name: 'work', color: '#AF52DE' }],
        todos: [
          { id: 'a', text: 'Water the plants', done: false, createdAt: 1, tags: ['t1'], due: key(0) },
          { id: 'b', text: 'Send the report', done: false, createdAt: 2, tags: ['t2'], due: key(-1) },
          { id: 'c', text: 'Book the dentist', done: true, doneAt: 3, createdAt: 3, tags: [] },
        ],
      },
    });
    const { page } = lintel;
    await lintel.load(rig.server);
    await showPage(lintel, 1);
    const todo = page.locator('[data-widget="todo"]');
    await expect.poll(() => todo.locator('[data-task]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-task')))).toEqual([
      'Send the report', 'Water the plants', 'Book the dentist',
    ]);
    expect(await todo.locator('[data-due]').allTextContents()).toEqual(['Overdue', 'Today']);
    await todo.locator('input').fill('Buy milk #ho');
    await todo.locator('[data-suggestions] button').click();
    await expect.poll(() => todo.locator('input').inputValue()).toBe('Buy milk #home ');
    await todo.locator('input').type('tomorrow');
    await todo.locator('input').press('Enter');
    await expect.poll(() => todo.locator('[data-task="Buy milk"] [data-due]').textContent()).toBe('Tomorrow');
    const quote = page.locator('[data-widget="daily-mindset"]');
    const index = Math.floor(Date.now() / 86_400_000) % 20;
    expect(await quote.locator('[data-scene]').getAttribute('data-scene')).toBe(`q${String(index + 1).padStart(2, '0')}`);
    await shoot(page, 'tasks-quote', 1500);
    expect(lintel.problems.splice(0)).toEqual([]);
  });
});

describe('the webcam', () => {
  const webcamPage = (browser: Browser) => open(browser, { pages: [['webcam']], settings: {} });

  it('shows the fake camera after a grant, mirrored, and releases it on stop', async () => {
    const lintel = await webcamPage(camera());
    const { page } = lintel;
    await page.context().grantPermissions(['camera'], { origin: rig.server.url });
    await lintel.load(rig.server);
    await showPage(lintel, 1);
    const cam = page.getByRole('button', { name: 'Start camera preview' });
    expect(await cam.textContent()).toBe('Camera offClick to preview');
    await cam.click();
    const video = page.locator('[data-widget="webcam"] video');
    await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.videoWidth), { timeout: 10_000 }).toBeGreaterThan(0);
    expect(await video.getAttribute('data-mirrored')).toBe('true');
    const tracks = () => video.evaluate((v: HTMLVideoElement) => (v.srcObject as MediaStream | null)?.getTracks().map((t) => `${t.kind}:${t.readyState}`) ?? []);
    expect(await tracks()).toEqual(['video:live']);
    // The picture replaced the button under a pointer that has not moved since.
    await page.mouse.move(0, 0);
    await page.locator('[data-widget="webcam"] [data-state="active"]').hover();
    // Chromium's fake device is one camera: no switch button.
    expect(await page.locator('[title="Switch camera"]').count()).toBe(0);
    await shoot(page, 'webcam-live', 1200);
    await page.locator('[title="Stop camera"]').click();
    await expect.poll(() => page.getByRole('button', { name: 'Start camera preview' }).count()).toBe(1);
    expect(lintel.problems.splice(0)).toEqual([]);
  });

  it('says access is blocked when it is refused', async () => {
    const lintel = await webcamPage(camera());
    const { page } = lintel;
    await lintel.load(rig.server);
    await showPage(lintel, 1);
    await page.getByRole('button', { name: 'Start camera preview' }).click();
    await expect.poll(() => page.locator('[data-widget="webcam"] [data-state]').textContent(), { timeout: 10_000 }).toBe('Camera access is blocked');
    await shoot(page, 'webcam-denied');
  });

  it('says no camera was found on a machine without one', async () => {
    const lintel = await webcamPage(noCamera());
    const { page } = lintel;
    await page.context().grantPermissions(['camera'], { origin: rig.server.url });
    await lintel.load(rig.server);
    await showPage(lintel, 1);
    await page.getByRole('button', { name: 'Start camera preview' }).click();
    await expect.poll(() => page.locator('[data-widget="webcam"] [data-state]').textContent(), { timeout: 10_000 }).toBe('No camera found');
    await shoot(page, 'webcam-none');
  });
});
