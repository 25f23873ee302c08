// The alerts' settings: the master switch, one switch per kind, their thresholds, and the apps
// whose notifications were seen or muted.
import { isRecord } from '../persisted';
import { field, flag, isBool, isNumber, isString, number, setterOf, type DataOf, type SliceSet } from './slice';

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

export const MAX_KNOWN_APPS = 50;

function isKnownApp(v: unknown): v is KnownApp {
  return (
    isRecord(v) &&
    isString(v.appId) &&
    isString(v.name) &&
    isNumber(v.lastSeen) &&
    (v.aumid === undefined || isString(v.aumid))
  );
}

const sortedNumbers = (values: number[]) => [...values].sort((a, b) => a - b);

export const ALERT_FIELDS = {
  alertsEnabled: flag(true),
  alerts: field<Partial<Record<AlertKind, boolean>>>(
    Object.fromEntries(ALERT_KINDS.map((kind) => [kind, true])),
    (v) =>
      isRecord(v)
        ? Object.fromEntries(ALERT_KINDS.filter((k) => isBool(v[k])).map((k) => [k, v[k]]))
        : undefined,
  ),
  batteryLowThreshold: number(20),
  memoryThreshold: number(85),
  usageAlertThresholds: field<number[]>([50, 75, 90, 100], (v) =>
    Array.isArray(v) ? sortedNumbers(v.filter(isNumber)) : undefined,
  ),
  knownApps: field<KnownApp[]>([], (v) =>
    Array.isArray(v) ? v.filter(isKnownApp).slice(0, MAX_KNOWN_APPS) : undefined,
  ),
  mutedApps: field<string[]>([], (v) => (Array.isArray(v) ? v.filter(isString) : undefined)),
};
export type AlertSettingsData = DataOf<typeof ALERT_FIELDS>;

export interface AlertSettingsActions {
  setAlertsEnabled(value: boolean): void;
  setBatteryLowThreshold(value: number): void;
  setMemoryThreshold(value: number): void;
  setAlertEnabled(kind: AlertKind, enabled: boolean): void;
  setUsageAlertThresholds(thresholds: number[]): void;
  noteKnownApp(app: Omit<KnownApp, 'lastSeen'>): void;
  setAppMuted(appId: string, muted: boolean): void;
}

export function createAlertSettings(
  set: SliceSet<AlertSettingsData>,
  get: () => AlertSettingsData,
  now: () => number,
): AlertSettingsActions {
  const setter = setterOf(set);
  return {
    setAlertsEnabled: setter('alertsEnabled'),
    setBatteryLowThreshold: setter('batteryLowThreshold'),
    setMemoryThreshold: setter('memoryThreshold'),
    setAlertEnabled: (kind, enabled) => set({ alerts: { ...get().alerts, [kind]: enabled } }),
    setUsageAlertThresholds: (thresholds) => set({ usageAlertThresholds: sortedNumbers(thresholds) }),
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
}
