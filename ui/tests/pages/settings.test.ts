// The settings window's page under the real policy with the fake bridge: pane flows, and two
// copies of the page kept in step by web storage, as the two windows of the program are.
import { join } from 'node:path';

import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { addFakeBridge, collectErrors, failOnProblems, reportRefusals, screenshots, usePages } from './setup';

const shots = screenshots('settings');
const rig = usePages();
let context: BrowserContext;
const problems: string[] = [];

async function open(): Promise<Page> {
  const page = await context.newPage();
  collectErrors(page, problems);
  const response = await page.goto(`${rig.server.url}/control-center.html`, { waitUntil: 'load' });
  expect(response?.status()).toBe(200);
  await page.locator('h1').waitFor();
  return page;
}

// What the settings page asks of the core on this machine.
function prepare() {
  const fake = window.__TIRVANE_FAKE__;
  for (const cmd of ['control_center_ready', 'plugin:log|log', 'set_claude_hooks', 'set_claude_statusline',
    'plugin:updater|check', 'set_update_tray', 'set_hotkey_enabled', 'plugin:event|emit', 'get_app_icon']) {
    fake.reply(cmd, null);
  }
  fake.reply('install_kind', 'direct').reply('get_os_tag', 'linux-6.1.0').reply('autostart_is_enabled', true);
  fake.reply('get_claude_config_dir', '/home/u/.claude').reply('github_sign_in_available', false);
  fake.reply('gcal_status', { configured: true, signedIn: false, needsReauth: false, calendars: [], eventCount: 0 });
}

beforeAll(async () => {
  context = await rig.browser.newContext({ viewport: { width: 680, height: 500 } });
  await reportRefusals(context, problems);
  await addFakeBridge(context, prepare);
});

failOnProblems(() => problems);

const pane = (page: Page, label: string) => page.locator('.cc-pane-item', { hasText: label }).click();
const switchOf = (page: Page, label: string) => page.locator(`[role=switch][aria-label="${label}"]`);

describe('the settings page', () => {
  it('shows every pane under the policy, each photographed', async () => {
    const page = await open();
    for (const label of ['General', 'Lintel', 'Widgets', 'Alerts', 'Integrations', 'About']) {
      await pane(page, label);
      await expect.poll(() => page.locator('h1').textContent()).toBe(label);
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(shots, `${label.toLowerCase()}.png`) });
    }
    // The gallery draws the widgets themselves, small.
    await pane(page, 'Widgets');
    await page.locator('[aria-label="Add Clock to the selected slot"] .cc-mini-stage').waitFor();
    await page.close();
  });

  it('keeps two copies in step through web storage', async () => {
    const [a, b] = [await open(), await open()];
    await pane(a, 'Lintel');
    await pane(b, 'Lintel');
    await switchOf(a, 'Slim lintel').click();
    await expect.poll(() => switchOf(b, 'Slim lintel').getAttribute('aria-checked')).toBe('true');

    await pane(a, 'Widgets');
    await pane(b, 'Widgets');
    await a.getByRole('button', { name: 'Add page' }).click();
    await expect.poll(() => b.getByRole('button', { name: '6', exact: true }).count()).toBe(1);
    await a.locator('[aria-label="Add Clock to the selected slot"]').click();
    await expect.poll(() => b.locator('.cc-slot').first().textContent()).toContain('Clock');

    await pane(a, 'Integrations');
    await pane(b, 'Integrations');
    await a.getByRole('button', { name: 'Add iCal feed' }).click();
    await a.getByPlaceholder('Personal').fill('Team');
    await a.getByPlaceholder('https:// or webcal://…/basic.ics').fill('webcal://cal.example/team.ics');
    await a.getByRole('button', { name: 'Add', exact: true }).click();
    await expect.poll(() => b.locator('[aria-label="Team feed"]').count()).toBe(1);
    await b.getByLabel('Add symbol').fill('aapl');
    await b.getByLabel('Add symbol').press('Enter');
    await expect.poll(() => a.getByText('AAPL', { exact: true }).count()).toBe(1);
    await a.screenshot({ path: join(shots, 'integrations-synced.png'), fullPage: true });
    await Promise.all([a.close(), b.close()]);
  });

  it('a failed launch-at-login change flips back and says why', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.__TIRVANE_FAKE__.fail('autostart_set', 'The autostart folder is read-only');
    });
    await pane(page, 'General');
    await expect.poll(() => switchOf(page, 'Launch at login').getAttribute('aria-checked')).toBe('true');
    await switchOf(page, 'Launch at login').click();
    await page.getByText('The autostart folder is read-only').waitFor();
    expect(await switchOf(page, 'Launch at login').getAttribute('aria-checked')).toBe('true');
    await page.close();
  });
});
