// What the lintel announces: one record per banner, whoever raised it.
import type { AlertKind } from '../stores/settings';

/** The switchable kinds, and the rating prompt, which always passes. */
export type AlertItemKind = AlertKind | 'ratePrompt';

export type DeviceGlyphType =
  | 'headphones'
  | 'earbuds'
  | 'gamepad'
  | 'mouse'
  | 'keyboard'
  | 'speaker'
  | 'phone'
  | 'watch'
  | 'generic';

/** Levels are fractions from 0 to 1. */
export type Glyph =
  | { kind: 'bolt'; level: number }
  | { kind: 'cell'; level: number; mode: 'normal' | 'low' | 'full' }
  | { kind: 'chip'; level: number }
  | { kind: 'device'; deviceType: DeviceGlyphType; connected: boolean; level?: number }
  | { kind: 'wifi'; online: boolean }
  | { kind: 'ethernet'; online: boolean }
  | { kind: 'bell'; small?: boolean }
  | { kind: 'timer' }
  | { kind: 'dateTile'; month: string; day: number }
  | { kind: 'download'; progress: number }
  | { kind: 'gauge'; level: number }
  | { kind: 'star' };

export type GlyphKind = Glyph['kind'];

export interface AlertAction {
  id: string;
  label: string;
  primary?: boolean;
}

interface ItemBase {
  id: string;
  /** Milliseconds on show before the banner dismisses itself. */
  ttl: number;
  /** A sample the settings window asked for: no gate, no trace in the dedupe memory. */
  preview?: boolean;
}

export interface AppAlert extends ItemBase {
  type: 'alert';
  kind: AlertItemKind;
  label: string;
  hero: string;
  unit?: string;
  heroKind: 'number' | 'text';
  heroFont?: 'led';
  sub?: string;
  accent: string;
  glyph: Glyph;
  actions?: AlertAction[];
  /** The alarm or device it is about; part of its dedupe key, so two of them never collide. */
  source?: string;
}

interface FromApp {
  appId: string;
  appName: string;
  aumid?: string;
}

export interface MessageItem extends ItemBase, FromApp {
  type: 'message';
  sender: string;
  body: string;
  avatarBase64?: string;
  webSite?: string;
}

export interface CallItem extends ItemBase, FromApp {
  type: 'call';
  caller: string;
}

export interface MeetingItem extends ItemBase, FromApp {
  type: 'meeting';
  title: string;
  timeLabel?: string;
}

export interface SystemItem extends ItemBase, FromApp {
  type: 'system';
  title: string;
  body?: string;
}

export interface CalendarItem extends ItemBase {
  type: 'calendar';
  title: string;
  startTime?: string;
}

export type AlertItem = AppAlert | MessageItem | CallItem | MeetingItem | SystemItem | CalendarItem;
export type AlertItemType = AlertItem['type'];
