// The samples the settings window shows in the lintel, one per alert switch.
import { WEEKDAYS } from '../stores/alarms';
import { MONTHS, shortTime } from './time';
import type { AlertItem, AppAlert } from './types';

const dateTile = (d: Date) => ({ kind: 'dateTile', month: MONTHS[d.getMonth()]!, day: d.getDate() }) as const;

type Sample = Omit<AppAlert, 'id' | 'type'> | Omit<Exclude<AlertItem, AppAlert>, 'id'>;

interface SampleRow {
  kind: string;
  name: string;
  build(now: Date): Sample;
}

const alert = (s: Omit<AppAlert, 'id' | 'type'>) => s;

const SAMPLES: readonly SampleRow[] = [
  { kind: 'claudeUsage', name: 'claude-usage-75', build: () => alert({
    kind: 'claudeUsage', label: 'Claude · 5-hour', hero: '75', heroFont: 'led', unit: '%', heroKind: 'number',
    sub: 'resets in 2h 10m', accent: '#DA7756', glyph: { kind: 'gauge', level: 0.75 }, ttl: 6_000 }) },
  { kind: 'charging', name: 'charging', build: () => alert({
    kind: 'charging', label: 'Charging', hero: '87', unit: '%', heroKind: 'number', sub: '~42m to full',
    accent: '#FFD600', glyph: { kind: 'bolt', level: 0.87 }, ttl: 3_500 }) },
  { kind: 'batteryLow', name: 'battery-low-18', build: () => alert({
    kind: 'batteryLow', label: 'Battery low', hero: '18', unit: '%', heroKind: 'number', sub: 'Plug in soon',
    accent: '#FF9F0A', glyph: { kind: 'cell', level: 0.18, mode: 'normal' }, ttl: 6_000 }) },
  { kind: 'batteryFull', name: 'battery-full', build: () => alert({
    kind: 'batteryFull', label: 'Fully charged', hero: '100', unit: '%', heroKind: 'number', sub: 'You can unplug',
    accent: '#30D158', glyph: { kind: 'cell', level: 1, mode: 'full' }, ttl: 5_000 }) },
  { kind: 'memory', name: 'memory', build: () => alert({
    kind: 'memory', label: 'Memory', hero: '87', unit: '%', heroKind: 'number', sub: '13.9 GB of 16.0 GB in use',
    accent: '#FF9F0A', glyph: { kind: 'chip', level: 0.87 }, ttl: 8_000 }) },
  { kind: 'device', name: 'device-connect', build: () => alert({
    kind: 'device', label: 'Connected', hero: 'AirPods Pro', heroKind: 'text', sub: 'Battery 72%',
    accent: '#0A84FF', glyph: { kind: 'device', deviceType: 'earbuds', connected: true, level: 0.72 }, ttl: 5_000 }) },
  { kind: 'network', name: 'network-drop', build: () => alert({
    kind: 'network', label: 'Offline', hero: 'Home-5G', heroKind: 'text', sub: 'Wi-Fi connection lost',
    accent: '#FF453A', glyph: { kind: 'wifi', online: false }, ttl: 5_000 }) },
  { kind: 'alarm', name: 'alarm', build: () => alert({
    kind: 'alarm', label: 'Alarm', hero: '7:30', heroKind: 'number', sub: 'Wake up', accent: '#FF9500',
    glyph: { kind: 'bell' },
    actions: [{ id: 'stop', label: 'Stop', primary: true }, { id: 'snooze', label: 'Snooze 9m' }], ttl: 60_000 }) },
  { kind: 'pomodoro', name: 'pomodoro-focus', build: () => alert({
    kind: 'pomodoro', label: 'Focus done', hero: '25:00', heroKind: 'number', sub: 'Take a short break',
    accent: '#FF6B6B', glyph: { kind: 'timer' }, ttl: 8_000 }) },
  { kind: 'reminder', name: 'reminder', build: () => alert({
    kind: 'reminder', label: 'Reminder', hero: 'Call the dentist', heroKind: 'text', accent: '#0A84FF',
    glyph: { kind: 'bell', small: true }, ttl: 15_000 }) },
  { kind: 'calendar', name: 'calendar', build: (now) => {
    const at = new Date(now.getTime() + 12 * 60_000);
    return alert({
      kind: 'calendar', label: 'Up next', hero: '12', unit: 'm', heroKind: 'number',
      sub: `Design review · ${shortTime(at)}`, accent: '#FF453A', glyph: dateTile(at), ttl: 25_000 });
  } },
  { kind: 'invite', name: 'invite', build: (now) => {
    const at = new Date(now.getTime() + 26 * 3_600_000);
    return alert({
      kind: 'invite', label: 'New invite', hero: 'Priya', heroKind: 'text',
      sub: `Design review · ${WEEKDAYS[at.getDay()]} ${shortTime(at)}`, accent: '#0A84FF', glyph: dateTile(at),
      actions: [{ id: 'open', label: 'Open Calendar', primary: true }, { id: 'later', label: 'Later' }], ttl: 20_000 });
  } },
  { kind: 'update', name: 'update', build: () => alert({
    kind: 'update', label: 'Update available', hero: '1.0.1', heroKind: 'number', sub: 'Ready to install',
    accent: '#0A84FF', glyph: { kind: 'download', progress: 1 },
    actions: [{ id: 'install', label: 'Update', primary: true }, { id: 'later', label: 'Later' }], ttl: 20_000 }) },
  { kind: 'appNotifications', name: 'message', build: () => ({
    type: 'message', appId: 'whatsapp', appName: 'WhatsApp', aumid: '5319275A.WhatsAppDesktop_cv1g1gvanyjgm!App',
    sender: 'Priya Raman', body: 'Are we still on for tonight? I can book the table for 8.', ttl: 8_000 }) },
];

const TOAST: SampleRow = { kind: '', name: 'toast', build: () => ({
  type: 'system', appId: 'msedge', appName: 'Microsoft Edge', aumid: 'MSEdge', title: 'Download complete',
  body: 'invoice-october.pdf was saved to Downloads', ttl: 10_000 }) };

/** The sample for the kind the settings window asked for, marked as a preview. */
export function buildSample(kind: string, now: number, counter: number): AlertItem {
  const row = SAMPLES.find((s) => s.kind === kind) ?? TOAST;
  const sample = row.build(new Date(now));
  const id = `sample-${row.name}-${now}-${counter}`;
  return ('type' in sample ? { ...sample, id, preview: true } : { ...sample, type: 'alert', id, preview: true }) as AlertItem;
}
