// Desktop notifications of other programs, mirrored as banners.
import type { KnownApp } from '../../stores/settings';
import type { AlertItem } from '../types';
import { isObject, listenFor, type Stop, type TaskContext } from './context';

export interface NotificationPayload {
  id: string;
  app_id: string;
  app_name: string;
  aumid: string;
  title: string;
  body: string;
  subtitle: string;
  notif_kind: string;
  avatar_base64: string | null;
  web_site: string | null;
}

const TEXT_FIELDS = ['id', 'app_id', 'app_name', 'aumid', 'title', 'body', 'subtitle', 'notif_kind'] as const;

export function readNotification(value: unknown): NotificationPayload | null {
  if (!isObject(value) || typeof value.id !== 'string') return null;
  const text = (field: string) => (typeof value[field] === 'string' ? (value[field] as string) : '');
  const optional = (field: string) => (typeof value[field] === 'string' && value[field] !== '' ? (value[field] as string) : null);
  const out = Object.fromEntries(TEXT_FIELDS.map((f) => [f, text(f)])) as Pick<NotificationPayload, (typeof TEXT_FIELDS)[number]>;
  return { ...out, avatar_base64: optional('avatar_base64'), web_site: optional('web_site') };
}

const isCalendar = (p: NotificationPayload) =>
  p.notif_kind === 'calendar' || p.app_id.toLowerCase() === 'calendar';

/** The known-app record a notification leaves, or null for calendar notices and nameless apps. */
export function knownAppOf(p: NotificationPayload): Omit<KnownApp, 'lastSeen'> | null {
  if (p.app_id === '' || isCalendar(p)) return null;
  return {
    appId: p.app_id.toLowerCase(),
    ...(p.aumid ? { aumid: p.aumid } : {}),
    name: p.app_name || p.app_id,
  };
}

/** Exactly the app key the settings window lists; an empty entry mutes nothing. */
export function isMuted(appKey: string, mutedApps: readonly string[]): boolean {
  if (appKey === '') return false;
  return mutedApps.some((entry) => entry.trim() !== '' && entry.trim().toLowerCase() === appKey);
}

/**
 * "3:30 pm" after "at", else "In 10 min" after "in", else "Starting now", from the body and the
 * subtitle; none when they name no time.
 */
export function meetingTimeLabel(body: string, subtitle: string): string | undefined {
  const text = `${body} ${subtitle}`.toLowerCase();
  const at = /at\s+(\d{1,2}:\d{2}(?:\s*[ap]m)?)/.exec(text);
  if (at) return at[1];
  const inMinutes = /in\s+(\d+)\s+min/.exec(text);
  if (inMinutes) return `In ${inMinutes[1]} min`;
  if (text.includes('starting now') || text.includes('starting soon')) return 'Starting now';
  return undefined;
}

const MESSAGING_APPS = new Set([
  'whatsapp', 'telegram', 'discord', 'slack', 'signal', 'messenger',
  'teams', 'viber', 'line', 'wechat', 'twitter',
]);

export function itemFromNotification(p: NotificationPayload): AlertItem {
  const appKey = p.app_id.toLowerCase();
  const aumid = p.aumid ? { aumid: p.aumid } : {};
  const app = { appId: appKey, appName: p.app_name, ...aumid };
  if (isCalendar(p)) {
    return { type: 'calendar', id: p.id, title: p.title, ...(p.body ? { startTime: p.body } : {}), ttl: 20_000 };
  }
  if (p.notif_kind === 'call') {
    return { type: 'call', id: p.id, caller: p.title || p.body || 'Unknown', ...app, ttl: 30_000 };
  }
  if (p.notif_kind === 'meeting') {
    const timeLabel = meetingTimeLabel(p.body, p.subtitle);
    return { type: 'meeting', id: p.id, title: p.title, ...(timeLabel ? { timeLabel } : {}), ...app, ttl: 30_000 };
  }
  if (p.notif_kind === 'message' || MESSAGING_APPS.has(appKey) || appKey.includes('message') || appKey.includes('chat')) {
    return {
      type: 'message',
      id: p.id,
      ...app,
      sender: p.title,
      body: p.body,
      ...(p.avatar_base64 ? { avatarBase64: p.avatar_base64 } : {}),
      ...(p.web_site ? { webSite: p.web_site } : {}),
      ttl: 30_000,
    };
  }
  return {
    type: 'system',
    id: p.id,
    ...app,
    appId: appKey || p.app_name.toLowerCase().replace(/\s+/g, '_'),
    title: p.title,
    ...(p.body ? { body: p.body } : {}),
    ttl: 10_000,
  };
}

/** What one notification does: it is noted as a known app, then shown unless off or muted. */
export function mirrorNotification(ctx: TaskContext, p: NotificationPayload): void {
  const known = knownAppOf(p);
  const settings = ctx.settings();
  if (known) settings.noteKnownApp(known);
  if (!ctx.gate.kindOn('appNotifications')) return;
  if (isMuted(p.app_id.toLowerCase(), settings.mutedApps)) return;
  ctx.enqueue(itemFromNotification(p));
}

export function startNotificationMirror(ctx: TaskContext): Stop {
  let stopListening: Stop | null = null;
  let stopped = false;
  void (async () => {
    // Refused access still listens; it then simply receives nothing.
    await ctx.call('request_notification_access').catch(() => {});
    await ctx.call('start_notification_listener').catch(() => {});
    if (stopped) return;
    stopListening = listenFor(ctx.listen, 'notification-incoming', (payload) => {
      const p = readNotification(payload);
      if (p) mirrorNotification(ctx, p);
    });
  })();
  return () => {
    stopped = true;
    stopListening?.();
  };
}
