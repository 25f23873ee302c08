// The calendar widget in the lintel page under the real policy, with the fake bridge: a feed and
// a Google result that the page's own producers take in, the widget drawing that day, a Join
// button, an invite, and the collapsed row's next-event pill from the same store.
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { failOnProblems, loadLintelPage, screenshots, usePages, type LintelPage } from './setup';

const shots = screenshots('calendar');
const rig = usePages();
let lintel: LintelPage;
let page: Page;

// A feed, Google's last result and an invite to come, with the page's store holding the feeds.
function prepare() {
  const fake = window.__TIRVANE_FAKE__;
  for (const cmd of ['gcal_set_fast_poll', 'gcal_open_meeting', 'show_notification']) fake.reply(cmd, null);
  fake.reply('get_battery_info', { percent: 64, is_charging: false, is_plugged_in: false, time_remaining_min: 200, power_source: 'battery' });
  const two = (n: number) => String(n).padStart(2, '0');
  const now = new Date();
  const day = (d: Date) => `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}`;
  const today = day(now);
  const tomorrow = day(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));
  const lines = [
    'BEGIN:VCALENDAR', 'VERSION:2.0',
    'BEGIN:VEVENT', 'UID:holiday', `DTSTART;VALUE=DATE:${today}`, 'SUMMARY:Team offsite', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:standup', `DTSTART:${today}T000100`, `DTEND:${today}T001500`, 'RRULE:FREQ=DAILY',
    `EXDATE:${tomorrow}T000100`, 'SUMMARY:Early stand', ' up', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:late', `DTSTART:${today}T235000`, `DTEND:${today}T235900`, 'SUMMARY:Night check\\, quick',
    'BEGIN:VALARM', 'ACTION:EMAIL', 'SUMMARY:not the title', 'END:VALARM', 'END:VEVENT',
    'END:VCALENDAR', '',
  ];
  fake.answer('fetch_ical', ({ url }: { url: string }) => {
    if (url === 'https://cal.example.com/secret.ics') return lines.join('\r\n');
    throw 'HTTP 404 Not Found';
  });
  const iso = (t: number) => new Date(t).toISOString().replace(/\.\d+Z$/, 'Z');
  fake.reply('gcal_status', { configured: true, signedIn: true, needsReauth: false, calendars: [], eventCount: 2 });
  fake.reply('gcal_last_result', {
    syncedAt: now.getTime(),
    failedCalendarIds: [],
    events: [
      { id: 'g-review', calendarId: 'primary', title: 'Design review', start: iso(now.getTime() + 10 * 60_000),
        end: iso(now.getTime() + 40 * 60_000), allDay: false, meetUrl: 'https://meet.example/abc-defg', calendarColor: '#A855F7',
        rsvp: 'accepted' },
    ],
  });
  (window as unknown as { __invite: unknown }).__invite = {
    id: 'g-new', calendarId: 'primary', title: 'Quarterly planning', organizer: 'Ada Lovelace', rsvp: 'needsAction',
    start: iso(now.getTime() + 26 * 3_600_000), end: iso(now.getTime() + 27 * 3_600_000), allDay: false,
  };
  const record = (state: unknown, version = 0) => JSON.stringify({ state, version });
  // The meeting's own "Up next" card would hold the banner past the invite's wait.
  localStorage.setItem('tirvane-settings', record({ alerts: { calendar: false } }, 1));
  localStorage.setItem('tirvane-widget-store', record({ currentPage: 0,
    pages: [{ id: 'page-1', slotConfig: { slotCount: 1, slots: [{ widgetId: 'calendar' }] } }] }, 10));
  localStorage.setItem('tirvane-calendar', record({
    selectedDate: `${today.slice(0, 4)}-${today.slice(4, 6)}-${today.slice(6)}`,
    sources: [
      { id: 'feed-1', name: 'Work', url: 'https://cal.example.com/secret.ics', color: '#22C55E', enabled: true },
      { id: 'feed-2', name: 'Gone', url: 'https://cal.example.com/moved.ics', color: '#F97316', enabled: true },
    ],
    status: {},
  }));
}

beforeAll(async () => {
  lintel = await loadLintelPage(rig, { prepare });
  page = lintel.page;
});

failOnProblems(() => lintel.problems);

const shoot = async (name: string) => {
  await page.waitForTimeout(700);
  const box = (await page.locator('[data-shape]').boundingBox())!;
  await page.screenshot({ path: join(shots, `${name}.png`), clip: { x: box.x - 24, y: 0, width: box.width + 48, height: box.height + 24 } });
};

const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('tirvane-calendar')!).state);

describe('the calendar', () => {
  it("shows the next Google meeting in the collapsed row", async () => {
    await expect.poll(() => page.locator('[data-shape]').textContent(), { timeout: 10_000 }).toContain('Design review');
    await shoot('row-next-event');
  });

  it("draws the day of the feed and Google: the feed's rules, a Join button and each feed's status", async () => {
    await lintel.emit('lintel-enter');
    await page.getByRole('button', { name: 'Page 1', exact: true }).click();
    const widget = page.locator('[data-widget="calendar"]');
    await expect.poll(() => widget.locator('[data-items] [data-title]').allTextContents()).toEqual([
      'Team offsite', 'Early standup', 'Design review', 'Night check, quick',
    ]);
    expect(await widget.locator('[data-day-label]').textContent()).toBe('Today');
    expect(await widget.locator('[data-count]').textContent()).toBe('4 events');
    expect(await widget.locator('[data-join]').count()).toBe(1);
    const status = await stored().then((s: { status: Record<string, { ok: boolean; error?: string }> }) => s.status);
    expect(status['feed-1']).toMatchObject({ ok: true, count: 121 });
    expect(status['feed-2']).toMatchObject({ ok: false, error: 'Address not found (404). Copy the iCal address again.' });
    // The parser came with the first feed, as a chunk of its own.
    const chunks = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname));
    expect(chunks.filter((path) => /^\/assets\/ics-.*\.js$/.test(path))).toHaveLength(1);
    await shoot('widget-day');

    await widget.locator('[data-join]').click();
    expect(await lintel.argsOf('gcal_open_meeting')).toEqual([{ url: 'https://meet.example/abc-defg' }]);
    expect(await lintel.argsOf('gcal_set_fast_poll')).toContainEqual({ fast: true });
  });

  it('sets a reminder through the form', async () => {
    const widget = page.locator('[data-widget="calendar"]');
    await widget.getByRole('button', { name: 'Add a reminder' }).click();
    await page.keyboard.type('Water the plants');
    await widget.locator('input[type="time"]').fill('23:59');
    await shoot('widget-reminder-form');
    await widget.locator('input[type="text"]').press('Enter');
    await expect.poll(() => widget.locator('[data-items] [data-title]').allTextContents()).toContain('Water the plants');
    expect(await lintel.argsOf('show_notification')).toEqual([{ title: 'Reminder set', body: 'Water the plants' }]);
  });

  it('announces an invite that a later sync brings', async () => {
    await lintel.emit('lintel-leave');
    const result = await page.evaluate(() => (window as unknown as { __invite: unknown }).__invite);
    await lintel.emit('gcal-synced', { ok: true, needsReauth: false, result: { syncedAt: Date.now(), failedCalendarIds: [], events: [result] } });
    await expect.poll(() => page.locator('[data-shape]').textContent(), { timeout: 10_000 }).toContain('Ada Lovelace');
    expect(await page.locator('[data-shape]').textContent()).toContain('Quarterly planning');
    await shoot('invite');
  });
});
