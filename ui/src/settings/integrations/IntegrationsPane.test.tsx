// The Integrations pane against the fake bridge.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import type { GcalStatus } from '../../bridge';
import { useFinanceStore } from '../../stores/finance';
import { DEFAULT_SETTINGS, useSettingsStore } from '../../stores/settings';
import { button, click, mount, settle, unmountAll, type Mounted } from '../../testing';
import { useCalendarStore } from '../bindings';
import { IntegrationsPane, readLastUsage, USAGE_LAST_UPDATE_KEY } from './IntegrationsPane';
import { githubSignIn, REVOKE_NOTICE } from './GithubSection';
import { detectLocation, WeatherSection } from './WeatherSection';

let fake: FakeBridge;
const signedOut: GcalStatus = { configured: true, signedIn: false, needsReauth: false, calendars: [], eventCount: 0 };

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState(DEFAULT_SETTINGS);
  useFinanceStore.setState({ symbols: ['TSLA'] });
  useCalendarStore.setState({ sources: [], status: {} });
  fake = installFakeBridge(window, 'control-center');
  fake.reply('get_claude_config_dir', '/home/u/.claude').reply('github_sign_in_available', true);
  fake.reply('gcal_status', { ...signedOut, configured: false });
  fake.reply('set_claude_hooks', null).reply('set_claude_statusline', null);
});
afterEach(async () => {
  await unmountAll();
  removeFakeBridge(window);
  githubSignIn.getState().cancel();
});

const sw = (m: Mounted, label: string) => m.host.querySelector<HTMLButtonElement>(`[role=switch][aria-label="${label}"]`)!;
const text = (m: Mounted) => m.host.textContent ?? '';
const input = (m: Mounted, selector: string) => m.host.querySelector<HTMLInputElement>(selector)!;
const type = (el: HTMLInputElement, value: string) =>
  settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
const key = (el: HTMLElement, k: string) => settle(() => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));

describe('Claude Code', () => {
  it('turning the meter off tells the core and hides the VS Code row', async () => {
    localStorage.setItem(USAGE_LAST_UPDATE_KEY, String(Date.now() - 3 * 60_000));
    const m = await mount(<IntegrationsPane />);
    await settle();
    expect(text(m)).toContain('Last update 3m ago · Config: /home/u/.claude');
    expect(text(m)).toContain('Using Claude Code in VS Code?');
    await click(sw(m, 'Usage Meter'));
    expect(fake.argsOf('set_claude_statusline')).toEqual([{ enabled: false }]);
    expect(useSettingsStore.getState().usageMeterEnabled).toBe(false);
    expect(text(m)).not.toContain('Using Claude Code in VS Code?');
    expect(text(m)).toContain('Ctrl+Alt+U to open');
  });

  it('keeps the stored switch but says why installing failed', async () => {
    fake.fail('set_claude_hooks', "Couldn't write /home/u/.claude/settings.json: read-only file system");
    useSettingsStore.setState({ claudeActivityEnabled: false });
    const m = await mount(<IntegrationsPane />);
    await click(sw(m, 'Claude Code activity'));
    expect(sw(m, 'Claude Code activity').getAttribute('aria-checked')).toBe('true');
    expect(text(m)).toContain('read-only file system');
  });

  it.each(['abc', '0', '-5', ''])('a last update stored as %j counts as absent', (stored) => {
    localStorage.setItem(USAGE_LAST_UPDATE_KEY, stored);
    expect(readLastUsage()).toBeNull();
  });
});

describe('GitHub', () => {
  it('trims the user name, and a disconnect points at where to revoke the access', async () => {
    const m = await mount(<IntegrationsPane />);
    await type(input(m, '[aria-label="GitHub username"]'), '  octo ');
    expect(useSettingsStore.getState().githubUsername).toBe('octo');
    await settle(() => useSettingsStore.setState({ githubAuthState: 'authenticated' }));
    expect(text(m)).toContain('Private contribution data is enabled');
    await click(button(m.host, 'Disconnect'));
    expect(useSettingsStore.getState().githubAuthState).toBe('none');
    expect(text(m)).toContain(REVOKE_NOTICE);
  });

  it('shows the code while waiting, and cancel ends the wait', async () => {
    fake.reply('github_device_code', { status: 200, body: { device_code: 'd', user_code: 'WDJB-MJHT', verification_uri: 'https://github.com/login/device', interval: 5, expires_in: 900 } });
    fake.reply('plugin:opener|open_url', null);
    const m = await mount(<IntegrationsPane />);
    await click(button(m.host, 'Login'));
    await settle();
    expect(text(m)).toContain('WDJB-MJHT');
    expect(text(m)).toContain('Enter this code at https://github.com/login/device. Waiting for authorization');
    expect(fake.argsOf('plugin:opener|open_url')).toEqual([{ url: 'https://github.com/login/device' }]);
    await click(button(m.host, 'Cancel'));
    expect(text(m)).toContain('Login with GitHub');
  });

  it('without a client id says the sign-in is not in this version', async () => {
    fake.reply('github_sign_in_available', false);
    const m = await mount(<IntegrationsPane />);
    await settle();
    expect(text(m)).toContain('Not available in this version.');
    expect(() => button(m.host, 'Login')).toThrow();
  });
});

describe('Weather', () => {
  it('stores the detected place rounded, with its city; a refusal says so', async () => {
    const found = await detectLocation(async () => ({ latitude: 19.076_09, longitude: 72.877_71 }), async () => 'Mumbai');
    expect(found).toBe('');
    expect(useSettingsStore.getState()).toMatchObject({ weatherLat: 19.0761, weatherLon: 72.8777, weatherCity: 'Mumbai' });
    const refused = await detectLocation(async () => {
      throw new Error('denied');
    });
    expect(refused).toBe('Location access denied. Enter coordinates manually.');
  });

  it('stores a typed coordinate once typing settles, and refuses one out of range', async () => {
    const m = await mount(<WeatherSection getPosition={async () => ({ latitude: 1, longitude: 2 })} />);
    await type(input(m, '[aria-label=Latitude]'), '500');
    await new Promise((r) => setTimeout(r, 700));
    expect(useSettingsStore.getState().weatherLat).toBe(0);
    expect(text(m)).toContain('Between -90 and 90');
    await type(input(m, '[aria-label=Latitude]'), '48.85');
    await type(input(m, '[aria-label=Longitude]'), '2.35');
    expect(useSettingsStore.getState().weatherLat).toBe(0);
    await settle(() => new Promise((r) => setTimeout(r, 700)));
    expect(useSettingsStore.getState()).toMatchObject({ weatherLat: 48.85, weatherLon: 2.35 });
  });
});

describe('Finance', () => {
  it('refuses a symbol already there in any case, and hides the field at five', async () => {
    const m = await mount(<IntegrationsPane />);
    const field = () => input(m, '[aria-label="Add symbol"]');
    await type(field(), 'tsla');
    await key(field(), 'Enter');
    expect(text(m)).toContain('Already added');
    for (const s of ['aapl', 'msft', 'nvda', 'googl']) {
      await type(field(), s);
      await key(field(), 'Enter');
    }
    expect(useFinanceStore.getState().symbols).toEqual(['TSLA', 'AAPL', 'MSFT', 'NVDA', 'GOOGL']);
    expect(m.host.querySelector('[aria-label="Add symbol"]')).toBeNull();
    await click(button(m.host, 'Remove MSFT'));
    expect(useFinanceStore.getState().symbols).not.toContain('MSFT');
  });
});

describe('Google Calendar', () => {
  it('is absent when the build has no Google client', async () => {
    const m = await mount(<IntegrationsPane />);
    await settle();
    expect(m.all('h2').map((h) => h.textContent)).toEqual(['Claude Code', 'GitHub', 'Weather', 'Finance', 'Other calendars (iCal)']);
  });

  it.each([
    ['Sign-in was replaced by a newer one.', false],
    ['Google sign-in was cancelled.', false],
    ['Sign-in timed out. Try again.', true],
  ])('a sign-in ending with %j shows it: %s', async (error, shown) => {
    fake.reply('gcal_status', signedOut).fail('gcal_sign_in', error);
    const m = await mount(<IntegrationsPane />);
    await settle();
    await click(button(m.host, 'Sign in'));
    await settle();
    expect(text(m).includes(error)).toBe(shown);
    expect(fake.argsOf('gcal_status').length).toBeGreaterThan(1);
  });

  it('signed in, lists the calendars and switches one through the core', async () => {
    const status: GcalStatus = { ...signedOut, signedIn: true, email: 'me@example.com', lastSyncAt: Date.now() - 120_000, eventCount: 3, calendars: [{ id: 'c1', name: 'Work', primary: true, selected: true }] };
    fake.reply('gcal_status', status).answer('gcal_set_calendar_selected', ({ selected }) => ({ ...status, calendars: [{ ...status.calendars[0], selected }] }));
    fake.reply('gcal_sign_out', { ...signedOut, notice: 'Signed out. Remove Tirvane at myaccount.google.com/permissions to revoke its access.' });
    const m = await mount(<IntegrationsPane />);
    await settle();
    expect(text(m)).toContain('3 events · synced 2m ago');
    await click(sw(m, 'Work calendar'));
    expect(fake.argsOf('gcal_set_calendar_selected')).toEqual([{ id: 'c1', selected: false }]);
    expect(sw(m, 'Work calendar').getAttribute('aria-checked')).toBe('false');
    await click(button(m.host, 'Sign out'));
    expect(text(m)).toContain('myaccount.google.com/permissions');
  });
});

describe('iCal feeds', () => {
  it('adds a webcal feed as https with the next colour, and sends a sync to every window', async () => {
    const emitted: unknown[] = [];
    fake.answer('plugin:event|emit', (args) => void emitted.push(args));
    useCalendarStore.getState().addSource({ name: 'Old', url: 'https://a.example/a.ics', color: '#5E5CE6', enabled: false });
    const m = await mount(<IntegrationsPane />);
    expect(() => button(m.host, 'Sync now')).toThrow();
    await click(button(m.host, 'Add iCal feed'));
    const [name, address] = [...m.host.querySelectorAll<HTMLInputElement>('.cc-form input')];
    await click(button(m.host, 'Add'));
    expect(text(m)).toContain('Enter a calendar name');
    await type(name!, 'Team');
    await type(address!, 'ftp://x');
    await key(address!, 'Enter');
    expect(text(m)).toContain('The address must start with https:// or webcal://');
    await type(address!, 'webcal://cal.example/team.ics');
    await key(address!, 'Enter');
    const sources = useCalendarStore.getState().sources;
    expect(sources[1]).toMatchObject({ name: 'Team', url: 'https://cal.example/team.ics', color: '#30D158', enabled: true });
    expect(text(m)).toContain('Waiting for the first sync…');
    await click(button(m.host, 'Sync now'));
    expect(emitted).toEqual([{ event: 'calendar-sync-now' }]);
    await click(button(m.host, 'Remove Team'));
    expect(useCalendarStore.getState().sources).toHaveLength(1);
  });
});
