// The user's settings, shared by both windows through web storage: one persisted record made of
// the slices' fields. A new group of settings is its slice file plus one line in each list below.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { changedFieldsStorage, isRecord, registerSyncedStore } from '../persisted';
import { ALERT_FIELDS, createAlertSettings, type AlertSettingsActions, type AlertSettingsData } from './alerts';
import {
  coreTokenVault,
  createGithubSettings,
  GITHUB_FIELDS,
  type GithubSettingsActions,
  type GithubSettingsData,
  type GithubSettingsMemory,
  type TokenVault,
} from './github';
import {
  ASSISTANT_FIELDS,
  createAssistantSettings,
  createLintelSettings,
  LINTEL_FIELDS,
  type AssistantSettingsActions,
  type AssistantSettingsData,
  type LintelSettingsActions,
  type LintelSettingsData,
} from './lintel';
import { initialOf, type Field, type Fields } from './slice';
import {
  CALENDAR_FIELDS,
  createCalendarSettings,
  createWeatherSettings,
  createWebcamSettings,
  WEATHER_FIELDS,
  WEBCAM_FIELDS,
  type CalendarSettingsActions,
  type CalendarSettingsData,
  type WeatherSettingsActions,
  type WeatherSettingsData,
  type WebcamSettingsActions,
  type WebcamSettingsData,
} from './widgets';

export { ALERT_KINDS, MAX_KNOWN_APPS, type AlertKind, type KnownApp } from './alerts';
export { coreTokenVault, type GithubAuthState, type TokenVault } from './github';

export type SettingsData = LintelSettingsData &
  GithubSettingsData &
  WeatherSettingsData &
  CalendarSettingsData &
  AlertSettingsData &
  AssistantSettingsData &
  WebcamSettingsData;

export type SettingsState = SettingsData &
  GithubSettingsMemory &
  LintelSettingsActions &
  GithubSettingsActions &
  WeatherSettingsActions &
  CalendarSettingsActions &
  AlertSettingsActions &
  AssistantSettingsActions &
  WebcamSettingsActions;

// Each persisted field with its default and the test a stored value must pass.
const FIELDS: Fields<SettingsData> = {
  ...LINTEL_FIELDS,
  ...GITHUB_FIELDS,
  ...WEATHER_FIELDS,
  ...CALENDAR_FIELDS,
  ...ALERT_FIELDS,
  ...ASSISTANT_FIELDS,
  ...WEBCAM_FIELDS,
};

export const SETTINGS_KEY = 'tirvane-settings';
export const SETTINGS_VERSION = 1;

export const DEFAULT_SETTINGS: SettingsData = initialOf(FIELDS);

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

/** The known persisted fields of a stored state that have the right type; nothing else. */
export function sanitiseSettings(stored: unknown): Partial<SettingsData> {
  if (!isRecord(stored)) return {};
  const out: Record<string, unknown> = {};
  for (const [name, field] of Object.entries(FIELDS)) {
    const value = (field as Field<unknown>).check(stored[name]);
    if (value !== undefined) out[name] = value;
  }
  return out as Partial<SettingsData>;
}

export interface SettingsStoreOptions {
  vault?: TokenVault;
  now?: () => number;
}

export function createSettingsStore({
  vault = coreTokenVault,
  now = Date.now,
}: SettingsStoreOptions = {}) {
  const github = createGithubSettings(vault);

  return create<SettingsState>()(
    persist(
      (set, get) => ({
        ...DEFAULT_SETTINGS,
        ...createLintelSettings(set),
        ...github.create(set),
        ...createWeatherSettings(set),
        ...createCalendarSettings(set),
        ...createAlertSettings(set, get, now),
        ...createAssistantSettings(set),
        ...createWebcamSettings(set),
      }),
      {
        name: SETTINGS_KEY,
        version: SETTINGS_VERSION,
        storage: changedFieldsStorage<Partial<SettingsState>>(() => DEFAULT_SETTINGS),
        migrate: (state, version) => migrateSettings(state, version) as Partial<SettingsState>,
        partialize: (state) => {
          const data: Record<string, unknown> = {};
          for (const field of Object.keys(FIELDS)) {
            data[field] = state[field as keyof SettingsData];
          }
          return data as Partial<SettingsState>;
        },
        merge: (stored, current) => {
          const raw = isRecord(stored) ? stored : {};
          const loaded = sanitiseSettings(raw);
          github.merged(raw, loaded);
          return { ...current, ...loaded };
        },
        onRehydrateStorage: () => (state) => {
          if (state) github.rehydrated(state);
        },
      },
    ),
  );
}

export const useSettingsStore = createSettingsStore();
registerSyncedStore(SETTINGS_KEY, useSettingsStore);
