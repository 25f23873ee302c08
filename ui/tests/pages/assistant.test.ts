// The coding assistant's views in the lintel page under its real policy: the activity pill in
// its states, and the usage meter with both providers, live and stale, as drawn.
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { failOnProblems, loadLintelPage, screenshots, usePages, type LintelPage } from './setup';

const shots = screenshots('assistant');
const rig = usePages();
let lintel: LintelPage;
let page: Page;

beforeAll(async () => {
  lintel = await loadLintelPage(rig, { height: 360 });
  page = lintel.page;
});

failOnProblems(() => lintel.problems);

const emit = (event: string, payload?: unknown) => lintel.emit(event, payload);
const shapeSettles = (state: string, w: number, h: number) => lintel.settled(state, w, h);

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
