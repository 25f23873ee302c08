import {
  AlarmClock,
  Battery,
  BatteryCharging,
  BatteryFull,
  Bell,
  Bluetooth,
  CalendarClock,
  CalendarPlus,
  Cpu,
  Download,
  Gauge,
  MessageSquare,
  Timer,
  Volume2,
  Wifi,
} from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';

import { AppIcon } from '../../alerts/AppIcon';
import { call } from '../../bridge';
import { useSettingsStore, type AlertKind } from '../../stores/settings';
import { Pane, PreviewButton, Row, Section, Segmented, Stepper, Switch, type IconType } from '../controls';

interface KindRow {
  kind: AlertKind;
  label: string;
  detail?: string;
  icon: IconType;
  color: string;
  extra?: () => ReactNode;
}

const percent = (v: number) => `${v}%`;

function BatteryStepper() {
  const value = useSettingsStore((s) => s.batteryLowThreshold);
  return <Stepper label="battery threshold" options={[10, 15, 20, 25]} value={value} format={percent} onChange={(v) => useSettingsStore.getState().setBatteryLowThreshold(v)} />;
}

function MemoryStepper() {
  const value = useSettingsStore((s) => s.memoryThreshold);
  return <Stepper label="memory threshold" options={[80, 85, 90, 95]} value={value} format={percent} onChange={(v) => useSettingsStore.getState().setMemoryThreshold(v)} />;
}

const LEAD_TIMES = [
  { value: 15, label: '15m' },
  { value: 30, label: '30m' },
  { value: 60, label: '1h' },
  { value: 120, label: '2h' },
];

function LeadTime() {
  const value = useSettingsStore((s) => s.calendarNotifyBefore);
  return <Segmented label="Calendar lead time" options={LEAD_TIMES} value={value} onChange={(v) => useSettingsStore.getState().setCalendarNotifyBefore(v)} />;
}

const SECTIONS: { header: string; rows: KindRow[] }[] = [
  {
    header: 'System',
    rows: [
      { kind: 'charging', label: 'Charging', icon: BatteryCharging, color: '#30D158' },
      { kind: 'batteryLow', label: 'Battery low', icon: Battery, color: '#FF453A', extra: BatteryStepper },
      { kind: 'batteryFull', label: 'Fully charged', icon: BatteryFull, color: '#30D158' },
      { kind: 'memory', label: 'Memory', icon: Cpu, color: '#FF9F0A', extra: MemoryStepper },
      { kind: 'device', label: 'Devices', detail: 'Bluetooth headphones, mice and controllers connect or disconnect', icon: Bluetooth, color: '#0A84FF' },
      { kind: 'network', label: 'Network', detail: 'Connection lost or restored', icon: Wifi, color: '#5AC8FA' },
      { kind: 'update', label: 'App updates', detail: 'When a new Tirvane version is ready', icon: Download, color: '#0A84FF' },
      { kind: 'volumeHud', label: 'Volume & brightness HUD', icon: Volume2, color: '#8E8E93' },
    ],
  },
  {
    header: 'Time',
    rows: [
      { kind: 'alarm', label: 'Alarms', icon: AlarmClock, color: '#FF9F0A' },
      { kind: 'pomodoro', label: 'Pomodoro', icon: Timer, color: '#FF453A' },
      { kind: 'reminder', label: 'Reminders', icon: Bell, color: '#0A84FF' },
      { kind: 'calendar', label: 'Calendar', icon: CalendarClock, color: '#FF453A', extra: LeadTime },
      { kind: 'invite', label: 'Calendar invites', detail: 'When someone invites you to an event (needs Google Calendar sign-in)', icon: CalendarPlus, color: '#5E5CE6' },
    ],
  },
  {
    header: 'AI usage',
    rows: [
      { kind: 'claudeUsage', label: 'Claude and Codex usage', detail: 'A short pop-up when your 5-hour or weekly usage passes a level', icon: Gauge, color: '#DA7756' },
    ],
  },
  {
    header: 'Apps',
    rows: [
      { kind: 'appNotifications', label: 'Mirror desktop notifications', detail: 'Show notifications from other apps in the lintel', icon: MessageSquare, color: '#30D158' },
    ],
  },
];

function KindRowView({ row, master }: { row: KindRow; master: boolean }) {
  const stored = useSettingsStore((s) => s.alerts[row.kind]);
  const Extra = row.extra;
  return (
    <Row icon={row.icon} iconColor={row.color} label={row.label} detail={row.detail}>
      {Extra && <Extra />}
      <PreviewButton kind={row.kind} label={row.label} />
      <Switch label={row.label} checked={stored !== false && master} disabled={!master} onChange={(v) => useSettingsStore.getState().setAlertEnabled(row.kind, v)} />
    </Row>
  );
}

const LEVELS = [50, 75, 90, 100];

function AlertLevels() {
  const levels = useSettingsStore((s) => s.usageAlertThresholds);
  const toggle = (level: number) => {
    const next = levels.includes(level) ? levels.filter((l) => l !== level) : [...levels, level];
    useSettingsStore.getState().setUsageAlertThresholds(next);
  };
  return (
    <Row label="Alert levels" detail="Each level pops up once per usage window" leading={<span className="cc-tile-space" />}>
      {LEVELS.map((level) => (
        <button key={level} type="button" className="cc-level" aria-pressed={levels.includes(level)} onClick={() => toggle(level)}>
          {level}%
        </button>
      ))}
    </Row>
  );
}

function KnownApps() {
  const apps = useSettingsStore((s) => s.knownApps);
  const muted = useSettingsStore((s) => s.mutedApps);
  if (apps.length === 0) return <Row label="No apps yet" detail="Apps appear here after they send a notification." leading={<span className="cc-tile-space" />} />;
  return apps.map((app) => (
    <Row key={app.appId} label={app.name} leading={<AppIcon appId={app.appId} appName={app.name} aumid={app.aumid ?? app.appId} size={20} />}>
      <Switch label={app.name} checked={!muted.includes(app.appId)} onChange={(on) => useSettingsStore.getState().setAppMuted(app.appId, !on)} />
    </Row>
  ));
}

export function AlertsPane() {
  const master = useSettingsStore((s) => s.alertsEnabled);
  const meter = useSettingsStore((s) => s.usageMeterEnabled);
  const hasApps = useSettingsStore((s) => s.knownApps.length > 0);
  const [kind, setKind] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    call('install_kind').then(
      (k) => live && setKind(k),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const footerFor = (header: string) => {
    if (header === 'AI usage') {
      return meter
        ? 'Needs Claude Code running in a terminal; it reports usage after each reply.'
        : 'Turn on the Usage Meter in Integrations first. It is what reads your Claude usage.';
    }
    if (header === 'Apps') {
      if (kind !== null && kind !== 'store') {
        return "Showing other apps' notifications (WhatsApp, X, Teams and more) needs your desktop's notification service. Tirvane reads them from it as they arrive.";
      }
      return hasApps ? 'Turn an app off to stop its notifications appearing in the lintel.' : undefined;
    }
    return undefined;
  };

  return (
    <Pane title="Alerts">
      <Section>
        <Row icon={Bell} iconColor="#FF3B30" label="Show alerts in the lintel" detail="Turns every alert below on or off">
          <Switch label="Show alerts in the lintel" checked={master} onChange={(v) => useSettingsStore.getState().setAlertsEnabled(v)} />
        </Row>
      </Section>
      {SECTIONS.map(({ header, rows }) => (
        <Section key={header} header={header} footer={footerFor(header)}>
          {rows.map((row) => (
            <KindRowView key={row.kind} row={row} master={master} />
          ))}
          {header === 'AI usage' && <AlertLevels />}
          {header === 'Apps' && <KnownApps />}
        </Section>
      ))}
    </Pane>
  );
}
