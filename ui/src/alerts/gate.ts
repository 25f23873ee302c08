// Whether an offered item may show: the user's switches, and a memory of what showed lately.
import { useSettingsStore, type AlertKind } from '../stores/settings';
import type { AlertItem, AlertItemKind } from './types';

export const DEDUPE_KEY = 'tirvane-notif-dedup';
export const DAY_MS = 86_400_000;
const SHORT_WINDOW_MS = 15_000;
const DEFAULT_WINDOW_MS = 300_000;
const SHORT_WINDOW_KINDS: ReadonlySet<AlertItemKind> = new Set(['charging', 'device', 'network', 'alarm']);

/** The switch an item answers to. */
export function gateKind(item: AlertItem): AlertItemKind {
  if (item.type === 'alert') return item.kind;
  return item.type === 'calendar' ? 'calendar' : 'appNotifications';
}

// Cut by code points, so that a pair of UTF-16 halves is never split.
const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join('');

export function dedupeKey(item: AlertItem): string {
  switch (item.type) {
    case 'alert': {
      const key = `alert:${item.kind}:${item.label}:${item.hero}`;
      return item.source === undefined ? key : `${key}:${item.source}`;
    }
    case 'message':
      return `msg:${item.sender}:${firstChars(item.body, 80)}`;
    case 'call':
      return `call:${item.caller}`;
    case 'meeting':
      return `meet:${item.title}:${item.timeLabel ?? ''}`;
    case 'system':
      return `sys:${item.appId}:${item.title}`;
    case 'calendar':
      return `cal:${item.title}:${item.startTime ?? ''}`;
  }
}

export function dedupeWindow(item: AlertItem): number {
  if (item.type === 'message') return DAY_MS;
  if (item.type === 'alert' && SHORT_WINDOW_KINDS.has(item.kind)) return SHORT_WINDOW_MS;
  return DEFAULT_WINDOW_MS;
}

const FNV_OFFSET = 0xcbf29ce484222325n;
const FNV_PRIME = 0x100000001b3n;
const MASK_64 = (1n << 64n) - 1n;
const utf8 = new TextEncoder();

/**
 * 64-bit FNV-1a of the key's UTF-8 bytes, as 16 hex digits. The memory keeps only this, so web
 * storage never holds a sender or a message; it must be synchronous, as `enqueue` is.
 */
export function hashKey(key: string): string {
  let hash = FNV_OFFSET;
  for (const byte of utf8.encode(key)) hash = ((hash ^ BigInt(byte)) * FNV_PRIME) & MASK_64;
  return hash.toString(16).padStart(16, '0');
}

// An entry a day old is gone; so is one stamped after now (the clock was set back), which would
// otherwise hold its item back until the clock caught up.
const expired = (at: number, now: number) => now - at >= DAY_MS || at > now;

/** Hashed key → when an item with that key was last queued, mirrored to web storage. */
export class DedupeMemory {
  private readonly entries = new Map<string, number>();

  constructor(
    private readonly storage: () => Storage = () => window.localStorage,
    private readonly now: () => number = Date.now,
  ) {
    this.load();
  }

  isDuplicate(item: AlertItem): boolean {
    const at = this.entries.get(hashKey(dedupeKey(item)));
    if (at === undefined) return false;
    const now = this.now();
    return !expired(at, now) && now - at < dedupeWindow(item);
  }

  record(item: AlertItem): void {
    this.entries.set(hashKey(dedupeKey(item)), this.now());
    this.prune();
    this.save();
  }

  /** The stored pairs, as they would be written; for tests and inspection. */
  snapshot(): [string, number][] {
    return [...this.entries];
  }

  private prune(): void {
    const now = this.now();
    for (const [key, at] of this.entries) if (expired(at, now)) this.entries.delete(key);
  }

  private load(): void {
    let pairs: unknown;
    try {
      pairs = JSON.parse(this.storage().getItem(DEDUPE_KEY) ?? '[]');
    } catch {
      return;
    }
    if (!Array.isArray(pairs)) return;
    for (const pair of pairs) {
      if (!Array.isArray(pair) || pair.length !== 2) continue;
      const [key, at] = pair as unknown[];
      if (typeof key === 'string' && typeof at === 'number' && Number.isFinite(at)) this.entries.set(key, at);
    }
    this.prune();
  }

  private save(): void {
    try {
      this.storage().setItem(DEDUPE_KEY, JSON.stringify(this.snapshot()));
    } catch {
      // Refused or full: the memory goes on in this window.
    }
  }
}

export interface GateSettings {
  alertsEnabled: boolean;
  alerts: Partial<Record<AlertKind, boolean>>;
}

const settingsNow = (): GateSettings => useSettingsStore.getState();

export class AlertGate {
  constructor(
    readonly memory: DedupeMemory = new DedupeMemory(),
    private readonly settings: () => GateSettings = settingsNow,
  ) {}

  /** A kind missing from the map counts as on; the rating prompt has no switch. */
  kindOn(kind: AlertItemKind): boolean {
    if (kind === 'ratePrompt') return true;
    const { alertsEnabled, alerts } = this.settings();
    return alertsEnabled && alerts[kind] !== false;
  }

  isDuplicate(item: AlertItem): boolean {
    return this.memory.isDuplicate(item);
  }

  record(item: AlertItem): void {
    this.memory.record(item);
  }
}
