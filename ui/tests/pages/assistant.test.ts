// The coding assistant's views in the lintel page under its real policy: the activity pill in
// its states, and the usage meter with both providers, live and stale, as drawn.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { fakeBridgeScript, launchChromium, startPageServer, type PageServer } from './setup';

const shots = resolve(dirname(fileURLToPath(import.meta.url)), '../../test-results/assistant');

let server: PageServer;
let browser: Browser;
let page: Page;
const problems: string[] = [];

interface Fake {
  reply(cmd: string, value: unknown): Fake;
  emit(event: string, payload?: unknown): void;
}

beforeAll(async () => {
  let fakeBridge: string;
  [server, browser, fakeBridge] = await Promise.all([startPageServer(), launchChromium(), fakeBridgeScript()]);
  mkdirSync(shots, { recursive: true });
  const context = await browser.newContext({ viewport: { width: 820, height: 360 } });
  page = await context.newPage();
  await page.exposeFunction('__reportViolation', (text: string) => problems.push(`policy: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      const report = (window as unknown as { __reportViolation(t: string): void }).__reportViolation;
      report(`${e.effectiveDirective} refused ${e.blockedURI || 'inline code'}`);
    });
  });
  await page.addInitScript({ content: fakeBridge });
  await page.addInitScript(() => {
    const fake = (window as unknown as { __TIRVANE_FAKE__: Fake }).__TIRVANE_FAKE__;
    for (const cmd of ['resize_window', 'set_hit_rect', 'plugin:log|log', 'set_hotkey_enabled',
      'set_usage_meter_hotkey_enabled', 'set_claude_hooks', 'set_claude_statusline', 'open_control_center']) {
      fake.reply(cmd, null);
    }
    fake.reply('get_audio_info', { volume: 0.4, muted: false, output_device: 'Speakers', input_device: 'None' });
  });
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  const response = await page.goto(`${server.url}/index.html`, { waitUntil: 'load' });
  expect(response?.status()).toBe(200);
});

afterAll(async () => {
  await browser?.close();
  server?.stop();
});

afterEach(() => {
  expect(problems.splice(0)).toEqual([]);
});

const emit = (event: string, payload?: unknown) =>
  page.evaluate(
    ([event, payload]) => (window as unknown as { __TIRVANE_FAKE__: Fake }).__TIRVANE_FAKE__.emit(event, payload),
    [event, payload] as const,
  );

async function shapeSettles(state: string, w: number, h: number) {
  await page.waitForFunction(
    ([state, w, h]) => {
      const shape = document.querySelector<HTMLElement>('[data-shape]');
      if (!shape || shape.dataset.state !== state) return false;
      const box = shape.getBoundingClientRect();
      return Math.abs(box.width - Number(w)) < 0.5 && Math.abs(box.height - Number(h)) < 0.5;
    },
    [state, w, h] as const,
    { timeout: 10_000 },
  );
}

const pill = () => page.locator('[data-activity-pill]');

describe('the activity pill', () => {
  // Each state as the core sends it, with the label and context line it must show.
  const states = [
    { name: 'bash', event: { grid_state: 'bash', context_line: 'npm run build -- --outDir dist/out', detail_text: '' }, label: 'Building', line: 'npm run build -- --outDir out' },
    { name: 'read', event: { grid_state: 'read', context_line: 'Reading /home/u/src/app.tsx', detail_text: '' }, label: 'Parsing code', line: 'Reading app.tsx' },
    { name: 'permission', event: { grid_state: 'permission', context_line: 'Bash wants to run', detail_text: 'rm -rf build' }, label: 'Needs approval', line: 'Bash wants to run  rm -rf build' },
    { name: 'error', event: { grid_state: 'error', context_line: 'Edit failed', detail_text: '' }, label: 'Tool failed', line: 'Edit failed' },
  ];

  it.each(states)('shows $name with its label and line', async ({ name, event, label, line }) => {
    await emit('claude-activity', { session_id: 's1', is_done: false, ...event });
    await shapeSettles('collapsed', 224, 58);
    // The display is throttled to one change in 650 ms.
    await expect.poll(() => pill().getAttribute('data-state'), { timeout: 3_000 }).toBe(name);
    await expect.poll(() => pill().locator('[data-label]').textContent()).toBe(label);
    await expect.poll(() => pill().locator('[data-context-line]').textContent()).toBe(line);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(shots, `pill-${name}.png`), clip: { x: 250, y: 0, width: 320, height: 80 } });
  });

  it('shows Done and then gives the face back', async () => {
    await emit('claude-activity', { session_id: 's1', grid_state: 'done', context_line: 'Done', detail_text: '', is_done: true });
    await expect.poll(() => pill().locator('[data-label]').textContent(), { timeout: 3_000 }).toBe('Done');
    await page.screenshot({ path: join(shots, 'pill-done.png'), clip: { x: 250, y: 0, width: 320, height: 80 } });
    await expect.poll(() => pill().count(), { timeout: 5_000 }).toBe(0);
    await shapeSettles('collapsed', 116, 36);
  });

  it('renders a posted text as text, never as markup', async () => {
    await emit('claude-activity', { session_id: 's2', grid_state: 'bash', context_line: '<img src=x onerror="window.__hit=1">', detail_text: '', is_done: false });
    await expect.poll(() => pill().locator('[data-context-line]').textContent(), { timeout: 3_000 }).toBe('<img src=x onerror="window.__hit=1">');
    expect(await page.locator('[data-activity-pill] img').count()).toBe(0);
    await emit('claude-activity', { session_id: 's2', grid_state: 'done', context_line: 'Done', detail_text: '', is_done: true });
    await expect.poll(() => pill().count(), { timeout: 6_000 }).toBe(0);
  });
});

describe('the usage meter', () => {
  it('shows both providers, Claude live and Codex stale, from the core\'s updates', async () => {
    const now = Date.now() / 1000;
    await emit('llm-usage-update', {
      provider: 'claude',
      session: { used_percentage: 42, resets_at: now + 7_500 },
      weekly: { used_percentage: 67, resets_at: now + 3 * 86_400 },
    });
    // A Codex reading taken two hours ago is stale, whenever it arrives.
    await emit('llm-usage-update', {
      provider: 'codex',
      session: { used_percentage: 88, resets_at: now + 1_200 },
      weekly: { used_percentage: 'lots', resets_at: now + 86_400 },
      observed_at: now - 7_200,
    });
    await emit('toggle-usage-meter');
    await shapeSettles('expanded', 460, 280);
    const card = (p: string) => page.locator(`[data-card="${p}"]`);
    await expect.poll(() => card('claude').getAttribute('data-card-status')).toBe('live');
    expect(await card('claude').locator('[data-session-percent]').textContent()).toBe('42%');
    expect(await card('claude').locator('[data-session-reset]').textContent()).toBe('resets in 2h 5m');
    expect(await card('claude').locator('[data-weekly-percent]').textContent()).toBe('67%');
    expect(await card('codex').getAttribute('data-card-status')).toBe('stale');
    expect(await card('codex').locator('[data-session-percent]').textContent()).toBe('88%');
    // The bad weekly window is dropped; the session window is kept.
    expect(await card('codex').locator('[data-weekly-percent]').textContent()).toBe('—');
    expect(await card('codex').locator('[data-sync-message]').textContent()).toBe(
      'Last synced 2h ago · run Codex in a terminal to refresh.',
    );
    await page.waitForTimeout(600);
    await page.screenshot({ path: join(shots, 'usage-panel.png') });
    await emit('lintel-leave');
    await shapeSettles('collapsed', 116, 36);
  });
});
