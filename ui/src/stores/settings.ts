// The user's settings, shared by both windows through web storage.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { call } from '../bridge';
import { isRecord, recordStorage, registerSyncedStore } from './persisted';

export const ALERT_KINDS = [
  'charging',
  'batteryLow',
  'batteryFull',
  'memory',
  'device',
  'network',
  'alarm',
  'pomodoro',
  'reminder',
  'calendar',
  'invite',
  'appNotifications',
  'volumeHud',
  'update',
  'claudeUsage',
] as const;
export type AlertKind = (typeof ALERT_KINDS)[number];

export interface KnownApp {
  appId: string;
  aumid?: string;
  name: string;
  lastSeen: number;
}

export type GithubAuthState = 'none' | 'authenticated';

export interface SettingsData {
  collapsedWidth: number;
  collapsedHeight: number;
  slimLintel: boolean;
  githubUsername: string;
  githubAuthState: GithubAuthState;
  weatherCity: string;
  weatherLat: number;
  weatherLon: number;
  globalHotkeyEnabled: boolean;
  calendarNotifyBefore: number;
  alertsEnabled: boolean;
  alerts: Partial<Record<AlertKind, boolean>>;
  batteryLowThreshold: number;
  memoryThreshold: number;
  usageAlertThresholds: number[];
  knownApps: KnownApp[];
  mutedApps: string[];
  claudeActivityEnabled: boolean;
  usageMeterEnabled: boolean;
  hideInFullscreen: boolean;
  webcamDeviceId: string;
  webcamAutoStart: boolean;
  /** The token as the core's data protection sealed it for this user; never the clear token. */
  githubTokenProtected: string;
}

export interface SettingsState extends SettingsData {
  /** In memory only: "" while signed out, and until a stored token has been opened. */
  githubToken: string;
  /** False while a stored token is still being opened. */
  githubTokenReady: boolean;

  setCollapsedWidth(value: number): void;
  setCollapsedHeight(value: number): void;
  setSlimLintel(value: boolean): void;
  setGithubUsername(value: string): void;
  setWeatherCity(value: string): void;
  setGlobalHotkeyEnabled(value: boolean): void;
  setCalendarNotifyBefore(value: number): void;
  setAlertsEnabled(value: boolean): void;
  setBatteryLowThreshold(value: number): void;
  setMemoryThreshold(value: number): void;
  setClaudeActivityEnabled(value: boolean): void;
  setUsageMeterEnabled(value: boolean): void;
  setHideInFullscreen(value: boolean): void;
  setWebcamDeviceId(value: string): void;
  setWebcamAutoStart(value: boolean): void;
  setWeatherLocation(lat: number, lon: number): void;
  setGithubAuth(token: string, state: GithubAuthState): void;
  clearGithubAuth(): void;
  setAlertEnabled(kind: AlertKind, enabled: boolean): void;
  setUsageAlertThresholds(thresholds: number[]): void;
  noteKnownApp(app: Omit<KnownApp, 'lastSeen'>): void;
  setAppMuted(appId: string, muted: boolean): void;
}

export const SETTINGS_KEY = 'tirvane-settings';
export const SETTINGS_VERSION = 1;
export const MAX_KNOWN_APPS = 50;

export const DEFAULT_SETTINGS: SettingsData = {
  collapsedWidth: 320,
  collapsedHeight: 36,
  slimLintel: false,
  githubUsername: '',
  githubAuthState: 'none',
  weatherCity: '',
  weatherLat: 0,
  weatherLon: 0,
  globalHotkeyEnabled: true,
  calendarNotifyBefore: 60,
  alertsEnabled: true,
  alerts: Object.fromEntries(ALERT_KINDS.map((kind) => [kind, true])),
  batteryLowThreshold: 20,
  memoryThreshold: 85,
  usageAlertThresholds: [50, 75, 90, 100],
  knownApps: [],
  mutedApps: [],
  claudeActivityEnabled: true,
  usageMeterEnabled: true,
  hideInFullscreen: true,
  webcamDeviceId: '',
  webcamAutoStart: false,
  githubTokenProtected: '',
};

const OLD_FIELDS = [
  'collapseDelay',
  'opacity',
  'blur',
  'activeTheme',
  'position',
  'clickThroughWhenCollapsed',
  'collapsedLeft',
  'collapsedCenter',
  'collapsedRight',
  'startWithWindows',
  'notificationsMode',
];

export function migrateSettings(stored: unknown, version: number): Record<string, unknown> {
  const state = isRecord(stored) ? { ...stored } : {};
  if (version < 1) {
    if (state.notificationsMode === 'off' || state.notificationsMode === 'silent') {
      state.alertsEnabled = false;
    }
    for (const field of OLD_FIELDS) delete state[field];
  }
  return state;
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isString = (v: unknown): v is string => typeof v === 'string';
const isBool = (v: unknown): v is boolean => typeof v === 'boolean';

function isKnownApp(v: unknown): v is KnownApp {
  return (
    isRecord(v) &&
    isString(v.appId) &&
    isString(v.name) &&
    isNumber(v.lastSeen) &&
    (v.aumid === undefined || isString(v.aumid))
  );
}

// Each persisted field with the test a stored value must pass to replace the current one.
const FIELD_CHECKS: { [K in keyof SettingsData]: (v: unknown) => SettingsData[K] | undefined } = {
  collapsedWidth: (v) => (isNumber(v) && v > 0 ? v : undefined),
  collapsedHeight: (v) => (isNumber(v) && v > 0 ? v : undefined),
  slimLintel: (v) => (isBool(v) ? v : undefined),
  githubUsername: (v) => (isString(v) ? v : undefined),
  githubAuthState: (v) => (v === 'none' || v === 'authenticated' ? v : undefined),
  weatherCity: (v) => (isString(v) ? v : undefined),
  weatherLat: (v) => (isNumber(v) ? v : undefined),
  weatherLon: (v) => (isNumber(v) ? v : undefined),
  globalHotkeyEnabled: (v) => (isBool(v) ? v : undefined),
  calendarNotifyBefore: (v) => (isNumber(v) ? v : undefined),
  alertsEnabled: (v) => (isBool(v) ? v : undefined),
  alerts: (v) =>
    isRecord(v)
      ? Object.fromEntries(ALERT_KINDS.filter((k) => isBool(v[k])).map((k) => [k, v[k]]))
      : undefined,
  batteryLowThreshold: (v) => (isNumber(v) ? v : undefined),
  memoryThreshold: (v) => (isNumber(v) ? v : undefined),
  usageAlertThresholds: (v) =>
    Array.isArray(v) ? sortedNumbers(v.filter(isNumber)) : undefined,
  knownApps: (v) => (Array.isArray(v) ? v.filter(isKnownApp).slice(0, MAX_KNOWN_APPS) : undefined),
  mutedApps: (v) => (Array.isArray(v) ? v.filter(isString) : undefined),
  claudeActivityEnabled: (v) => (isBool(v) ? v : undefined),
  usageMeterEnabled: (v) => (isBool(v) ? v : undefined),
  hideInFullscreen: (v) => (isBool(v) ? v : undefined),
  webcamDeviceId: (v) => (isString(v) ? v : undefined),
  webcamAutoStart: (v) => (isBool(v) ? v : undefined),
  githubTokenProtected: (v) => (isString(v) ? v : undefined),
};

/** The known persisted fields of a stored state that have the right type; nothing else. */
export function sanitiseSettings(stored: unknown): Partial<SettingsData> {
  if (!isRecord(stored)) return {};
  const out: Record<string, unknown> = {};
  for (const [field, check] of Object.entries(FIELD_CHECKS)) {
    const value = (check as (v: unknown) => unknown)(stored[field]);
    if (value !== undefined) out[field] = value;
  }
  return out as Partial<SettingsData>;
}

const sortedNumbers = (values: number[]) => [...values].sort((a, b) => a - b);

/** The core seals the token for this user under a purpose of its own. */
export interface TokenVault {
  protect(token: string): Promise<string>;
  unprotect(blob: string): Promise<string>;
}

export const coreTokenVault: TokenVault = {
  protect: (token) => call('protect_github_token', { token }),
  unprotect: (blob) => call('unprotect_github_token', { blob }),
};

export interface SettingsStoreOptions {
  vault?: TokenVault;
  now?: () => number;
}

export function createSettingsStore({
  vault = coreTokenVault,
  now = Date.now,
}: SettingsStoreOptions = {}) {
  // Bumped by every change of the token, so that a late answer of the vault for an older token
  // is dropped.
  let tokenEpoch = 0;
  // A clear token found in an old record, to be sealed once hydration is done.
  let legacyToken = '';
  // The sealed token the clear one in memory came from.
  let openedBlob = '';
  // Hydration runs while the store is being made, before `create` returns it.
  let update: (partial: Partial<SettingsState>) => void = () => {};

  return create<SettingsState>()(
    persist(
      (set, get) => {
        update = set;
        const setter =
          <K extends keyof SettingsData>(field: K) =>
          (value: SettingsData[K]) =>
            set({ [field]: value } as Pick<SettingsData, K>);

        const seal = (token: string) => {
          const epoch = ++tokenEpoch;
          vault.protect(token).then(
            (blob) => {
              if (epoch !== tokenEpoch) return;
              openedBlob = blob;
              set({ githubTokenProtected: blob });
            },
            (err: unknown) => {
              // Never fall back to clear text: the token then lasts for this run only.
              console.warn('protecting the GitHub token failed:', err);
            },
          );
        };

        return {
          ...DEFAULT_SETTINGS,
          githubToken: '',
          githubTokenReady: true,
          setCollapsedWidth: setter('collapsedWidth'),
          setCollapsedHeight: setter('collapsedHeight'),
          setSlimLintel: setter('slimLintel'),
          setGithubUsername: setter('githubUsername'),
          setWeatherCity: setter('weatherCity'),
          setGlobalHotkeyEnabled: setter('globalHotkeyEnabled'),
          setCalendarNotifyBefore: setter('calendarNotifyBefore'),
          setAlertsEnabled: setter('alertsEnabled'),
          setBatteryLowThreshold: setter('batteryLowThreshold'),
          setMemoryThreshold: setter('memoryThreshold'),
          setClaudeActivityEnabled: setter('claudeActivityEnabled'),
          setUsageMeterEnabled: setter('usageMeterEnabled'),
          setHideInFullscreen: setter('hideInFullscreen'),
          setWebcamDeviceId: setter('webcamDeviceId'),
          setWebcamAutoStart: setter('webcamAutoStart'),
          setWeatherLocation: (weatherLat, weatherLon) => set({ weatherLat, weatherLon }),
          setGithubAuth: (githubToken, githubAuthState) => {
            // The old seal no longer matches; the new one follows once the core answers.
            openedBlob = '';
            set({ githubToken, githubAuthState, githubTokenProtected: '', githubTokenReady: true });
            if (githubToken) seal(githubToken);
            else ++tokenEpoch;
          },
          clearGithubAuth: () => {
            ++tokenEpoch;
            openedBlob = '';
            set({
              githubToken: '',
              githubAuthState: 'none',
              githubTokenProtected: '',
              githubTokenReady: true,
            });
          },
          setAlertEnabled: (kind, enabled) => set({ alerts: { ...get().alerts, [kind]: enabled } }),
          setUsageAlertThresholds: (thresholds) =>
            set({ usageAlertThresholds: sortedNumbers(thresholds) }),
          noteKnownApp: (app) => {
            const entry: KnownApp = { ...app, lastSeen: now() };
            const rest = get().knownApps.filter((known) => known.appId !== app.appId);
            set({ knownApps: [entry, ...rest].slice(0, MAX_KNOWN_APPS) });
          },
          setAppMuted: (appId, muted) => {
            const rest = get().mutedApps.filter((id) => id !== appId);
            set({ mutedApps: muted ? [...rest, appId] : rest });
          },
        };
      },
      {
        name: SETTINGS_KEY,
        version: SETTINGS_VERSION,
        storage: recordStorage<Partial<SettingsState>>(),
        migrate: (state, version) => migrateSettings(state, version) as Partial<SettingsState>,
        partialize: (state) => {
          const data: Record<string, unknown> = {};
          for (const field of Object.keys(DEFAULT_SETTINGS)) {
            data[field] = state[field as keyof SettingsData];
          }
          return data as Partial<SettingsState>;
        },
        merge: (stored, current) => {
          const raw = isRecord(stored) ? stored : {};
          const loaded = sanitiseSettings(raw);
          legacyToken = isString(raw.githubToken) && !loaded.githubTokenProtected ? raw.githubToken : '';
          return { ...current, ...loaded };
        },
        onRehydrateStorage: () => (state) => {
          if (!state) return;
          if (legacyToken) {
            const token = legacyToken;
            legacyToken = '';
            // Writing now drops the clear token from the record; the seal follows.
            state.setGithubAuth(token, state.githubAuthState);
            return;
          }
          const blob = state.githubTokenProtected;
          if (blob === openedBlob) return;
          const epoch = ++tokenEpoch;
          openedBlob = blob;
          if (!blob) {
            update({ githubToken: '', githubTokenReady: true });
            return;
          }
          update({ githubToken: '', githubTokenReady: false });
          vault.unprotect(blob).then(
            (githubToken) => {
              if (epoch === tokenEpoch) update({ githubToken, githubTokenReady: true });
            },
            (err: unknown) => {
              if (epoch !== tokenEpoch) return;
              // Sealed for another user or machine, or the key is gone: signed out.
              console.warn('opening the stored GitHub token failed:', err);
              openedBlob = '';
              update({
                githubToken: '',
                githubTokenReady: true,
                githubAuthState: 'none',
                githubTokenProtected: '',
              });
            },
          );
        },
      },
    ),
  );
}

export const useSettingsStore = createSettingsStore();
registerSyncedStore(SETTINGS_KEY, useSettingsStore);
