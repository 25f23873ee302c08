import { beforeEach, describe, expect, it, vi } from 'vitest';

import { ALERT_KINDS, createSettingsStore, SETTINGS_KEY, type TokenVault } from './settings';

const store = (state: unknown, version?: number) =>
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(version === undefined ? { state } : { state, version }));
const record = () => JSON.parse(localStorage.getItem(SETTINGS_KEY)!);
const storedText = () => localStorage.getItem(SETTINGS_KEY) ?? '';

// Seals by wrapping, so a test can tell a sealed token from a clear one.
function fakeVault(): TokenVault & { fail: boolean } {
  return {
    fail: false,
    async protect(token) {
      if (this.fail) throw 'protect failed';
      return `sealed(${[...token].reverse().join('')})`;
    },
    async unprotect(blob) {
      const m = /^sealed\((.*)\)$/.exec(blob);
      if (this.fail || !m) throw 'unprotect failed';
      return [...m[1]!].reverse().join('');
    },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => localStorage.clear());

describe('first start', () => {
  it('holds the defaults', () => {
    const s = createSettingsStore().getState();
    expect(ALERT_KINDS.every((kind) => s.alerts[kind] === true)).toBe(true);
    expect(ALERT_KINDS).toHaveLength(15);
    expect([s.batteryLowThreshold, s.memoryThreshold]).toEqual([20, 85]);
    expect(s.usageAlertThresholds).toEqual([50, 75, 90, 100]);
    expect([s.collapsedWidth, s.collapsedHeight, s.githubAuthState]).toEqual([320, 36, 'none']);
  });
});

describe('migration', () => {
  const OLD = ['collapseDelay', 'opacity', 'blur', 'activeTheme', 'position',
    'clickThroughWhenCollapsed', 'collapsedLeft', 'collapsedCenter', 'collapsedRight',
    'startWithWindows'];
  const old = Object.fromEntries(OLD.map((field) => [field, 1]));

  it.each([
    ['silent', 0, false],
    ['off', 0, false],
    ['all', 0, true],
    ['silent', undefined, false],
  ])('notificationsMode %s at version %s: alertsEnabled %s, old fields gone', (mode, version, on) => {
    store({ ...old, notificationsMode: mode, collapsedWidth: 400 }, version);
    const s = createSettingsStore().getState();
    expect(s.alertsEnabled).toBe(on);
    expect(s.collapsedWidth).toBe(400);
    const written = record();
    expect(written.version).toBe(1);
    for (const field of [...OLD, 'notificationsMode']) expect(written.state).not.toHaveProperty(field);
  });

  it('loads a newer record unchanged and writes it back at once with its own version', () => {
    store({ alertsEnabled: false, opacity: 0.5 }, 2);
    const s = createSettingsStore().getState();
    expect(s.alertsEnabled).toBe(false);
    expect(record().version).toBe(1);
  });

  it('ignores stored fields of the wrong type and names that are not settings', () => {
    store({ collapsedWidth: 'wide', setSlimLintel: null, alerts: { memory: false, bogus: 1 },
      knownApps: [{ appId: 'a', name: 'A', lastSeen: 1 }, 'junk'] }, 1);
    const s = createSettingsStore().getState();
    expect(s.collapsedWidth).toBe(320);
    expect(typeof s.setSlimLintel).toBe('function');
    expect(s.alerts).toEqual({ memory: false });
    expect(s.knownApps).toEqual([{ appId: 'a', name: 'A', lastSeen: 1 }]);
  });
});

describe('actions', () => {
  it('sorts usage thresholds as numbers', () => {
    const s = createSettingsStore();
    s.getState().setUsageAlertThresholds([100, 90, 50, 75]);
    expect(s.getState().usageAlertThresholds).toEqual([50, 75, 90, 100]);
    expect(record().state.usageAlertThresholds).toEqual([50, 75, 90, 100]);
  });

  it('notes known apps newest first, once each, at most 50', () => {
    let now = 0;
    const s = createSettingsStore({ now: () => ++now });
    for (let i = 0; i < 50; i++) s.getState().noteKnownApp({ appId: `app${i}`, name: `App ${i}` });
    s.getState().noteKnownApp({ appId: 'app10', name: 'App 10' });
    const apps = s.getState().knownApps;
    expect(apps[0]).toEqual({ appId: 'app10', name: 'App 10', lastSeen: 51 });
    expect(apps.filter((a) => a.appId === 'app10')).toHaveLength(1);
    expect(apps).toHaveLength(50);
    s.getState().noteKnownApp({ appId: 'new', name: 'New' });
    expect(s.getState().knownApps).toHaveLength(50);
    expect(s.getState().knownApps.some((a) => a.appId === 'app0')).toBe(false);
  });

  it('mutes an app once and unmutes it', () => {
    const s = createSettingsStore();
    s.getState().setAppMuted('a', true);
    s.getState().setAppMuted('a', true);
    expect(s.getState().mutedApps).toEqual(['a']);
    s.getState().setAppMuted('a', false);
    expect(s.getState().mutedApps).toEqual([]);
  });

  it('replaces the alert map with a copy', () => {
    const s = createSettingsStore();
    const before = s.getState().alerts;
    s.getState().setAlertEnabled('memory', false);
    expect(s.getState().alerts).not.toBe(before);
    expect(s.getState().alerts.memory).toBe(false);
    expect(before.memory).toBe(true);
  });
});

describe('the GitHub token', () => {
  it('is stored sealed only, and opened again after a restart', async () => {
    const vault = fakeVault();
    const s = createSettingsStore({ vault });
    s.getState().setGithubAuth('ghp_secret', 'authenticated');
    expect(storedText()).not.toContain('ghp_secret');
    await settle();
    expect(record().state.githubTokenProtected).toBe('sealed(terces_phg)');

    const again = createSettingsStore({ vault });
    expect(again.getState()).toMatchObject({ githubToken: '', githubTokenReady: false });
    await settle();
    expect(again.getState()).toMatchObject({ githubToken: 'ghp_secret', githubTokenReady: true,
      githubAuthState: 'authenticated' });
  });

  it('rewrites a clear token of an older record at once', async () => {
    store({ githubToken: 'ghp_old', githubAuthState: 'authenticated' }, 1);
    const s = createSettingsStore({ vault: fakeVault() });
    expect(storedText()).not.toContain('ghp_old');
    expect(s.getState().githubToken).toBe('ghp_old');
    await settle();
    expect(record().state.githubTokenProtected).toBe('sealed(dlo_phg)');
  });

  it('never falls back to clear text when sealing fails', async () => {
    const vault = fakeVault();
    vault.fail = true;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const s = createSettingsStore({ vault });
    s.getState().setGithubAuth('ghp_secret', 'authenticated');
    await settle();
    expect(storedText()).not.toContain('ghp_secret');
    expect(s.getState().githubToken).toBe('ghp_secret');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('signs out when a stored token cannot be opened', async () => {
    store({ githubTokenProtected: 'garbage', githubAuthState: 'authenticated' }, 1);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const s = createSettingsStore({ vault: fakeVault() });
    await settle();
    expect(s.getState()).toMatchObject({ githubToken: '', githubAuthState: 'none', githubTokenReady: true });
    warn.mockRestore();
  });

  it('drops a late seal of a token that was cleared meanwhile', async () => {
    const s = createSettingsStore({ vault: fakeVault() });
    s.getState().setGithubAuth('ghp_secret', 'authenticated');
    s.getState().clearGithubAuth();
    await settle();
    expect(record().state.githubTokenProtected).toBe('');
  });
});

describe('the stored record', () => {
  // Written by this store before its fields were split into slices: every field set away from
  // its default, so that a field lost, renamed or retyped on the way shows.
  const BEFORE = {
    state: {
      collapsedWidth: 412,
      collapsedHeight: 40,
      slimLintel: true,
      githubUsername: 'octo',
      githubAuthState: 'authenticated',
      weatherCity: 'Lyon',
      weatherLat: 45.76,
      weatherLon: 4.84,
      globalHotkeyEnabled: false,
      calendarNotifyBefore: 15,
      alertsEnabled: false,
      alerts: { memory: false, charging: true },
      batteryLowThreshold: 10,
      memoryThreshold: 92,
      usageAlertThresholds: [25, 80],
      knownApps: [{ appId: 'org.example.Chat', aumid: 'chat', name: 'Chat', lastSeen: 7 }],
      mutedApps: ['org.example.Chat'],
      claudeActivityEnabled: false,
      usageMeterEnabled: false,
      hideInFullscreen: false,
      webcamDeviceId: 'cam-2',
      webcamAutoStart: true,
      githubTokenProtected: 'sealed(nekot)',
    },
    version: 1,
  };

  it('reads back every field and writes the same record again', async () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(BEFORE));
    const s = createSettingsStore({ vault: fakeVault() });
    expect(s.getState()).toMatchObject(BEFORE.state);
    await settle();
    expect(s.getState()).toMatchObject({ githubToken: 'token', githubTokenReady: true });
    // Any change writes the whole record; setting a field to its own value changes nothing else.
    s.getState().setWeatherCity('Lyon');
    expect(record()).toStrictEqual(BEFORE);
  });

  it('writes exactly the persisted fields of a first start', () => {
    createSettingsStore().getState().setSlimLintel(false);
    expect(Object.keys(record().state).sort()).toEqual(Object.keys(BEFORE.state).sort());
    expect(record().version).toBe(1);
  });
});
