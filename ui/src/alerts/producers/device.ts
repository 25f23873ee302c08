// Bluetooth devices coming and going; a connection is announced with its battery when known.
import type { AppAlert, DeviceGlyphType } from '../types';
import { isNum, isObject, listenFor, type Stop, type TaskContext } from './context';

export const BATTERY_LOOKUP_DELAY_MS = 2_000;

export interface DeviceConnectionEvent {
  id: string;
  name: string;
  connected: boolean;
  device_type: string;
}

export function readDeviceEvent(value: unknown): DeviceConnectionEvent | null {
  if (!isObject(value)) return null;
  const { id, name, connected, device_type } = value;
  if (typeof id !== 'string' || typeof name !== 'string' || typeof connected !== 'boolean') return null;
  return { id, name, connected, device_type: typeof device_type === 'string' ? device_type : '' };
}

const EARBUD_HINTS = ['bud', 'airpod', 'pods', 'wf-'];
const KEPT: readonly DeviceGlyphType[] = ['gamepad', 'mouse', 'keyboard', 'speaker', 'phone', 'watch'];

export function glyphDeviceType(deviceType: string, name: string): DeviceGlyphType {
  if (deviceType === 'headphones') {
    const lower = name.toLowerCase();
    return EARBUD_HINTS.some((hint) => lower.includes(hint)) ? 'earbuds' : 'headphones';
  }
  return KEPT.includes(deviceType as DeviceGlyphType) ? (deviceType as DeviceGlyphType) : 'generic';
}

const TYPE_WORDS: Record<DeviceGlyphType, string> = {
  headphones: 'Headphones',
  earbuds: 'Earbuds',
  gamepad: 'Controller',
  mouse: 'Mouse',
  keyboard: 'Keyboard',
  speaker: 'Speaker',
  phone: 'Phone',
  watch: 'Watch',
  generic: 'Bluetooth device',
};

export const typeWord = (type: DeviceGlyphType) => TYPE_WORDS[type];

const nameKey = (name: string) => name.trim().toLowerCase();

/**
 * The battery of the listed device that goes by the event's name, 0 to 100, or null. Both names
 * must be non-empty: an empty one is "contained" in every name and would take another's level.
 */
export function batteryFor(devices: unknown, name: string): number | null {
  const wanted = nameKey(name);
  if (!wanted || !Array.isArray(devices)) return null;
  for (const d of devices) {
    if (!isObject(d) || d.device_type === 'laptop' || d.battery_known !== true || !isNum(d.battery)) continue;
    if (typeof d.name !== 'string') continue;
    const listed = nameKey(d.name);
    if (listed && (listed === wanted || listed.includes(wanted) || wanted.includes(listed))) {
      return Math.min(100, Math.max(0, d.battery));
    }
  }
  return null;
}

export function disconnectedAlert(event: DeviceConnectionEvent, now: number): AppAlert {
  const deviceType = glyphDeviceType(event.device_type, event.name);
  return {
    type: 'alert',
    id: `device-off-${event.id}-${now}`,
    kind: 'device',
    label: 'Disconnected',
    hero: event.name,
    heroKind: 'text',
    sub: typeWord(deviceType),
    accent: '#0A84FF',
    glyph: { kind: 'device', deviceType, connected: false },
    ttl: 4_000,
    source: event.id,
  };
}

export function connectedAlert(event: DeviceConnectionEvent, level: number | null, now: number): AppAlert {
  const deviceType = glyphDeviceType(event.device_type, event.name);
  const known = level !== null;
  return {
    type: 'alert',
    id: `device-on-${event.id}-${now}`,
    kind: 'device',
    label: 'Connected',
    ...(known
      ? { hero: String(level), unit: '%', heroKind: 'number', sub: event.name }
      : { hero: event.name, heroKind: 'text', sub: typeWord(deviceType) }),
    accent: '#0A84FF',
    glyph: { kind: 'device', deviceType, connected: true, ...(known ? { level: level / 100 } : {}) },
    ttl: 5_000,
    source: event.id,
  };
}

export function startDeviceTask(ctx: TaskContext): Stop {
  const waits = new Set<ReturnType<typeof setTimeout>>();
  let stopped = false;
  const stopListening = listenFor(ctx.listen, 'device-connection', (payload) => {
    const event = readDeviceEvent(payload);
    if (!event) return;
    if (!event.connected) return ctx.enqueue(disconnectedAlert(event, ctx.now()));
    const wait = setTimeout(() => {
      waits.delete(wait);
      ctx.call('get_connected_devices').then(
        (devices) => batteryFor(devices, event.name),
        () => null,
      ).then((level) => {
        if (!stopped) ctx.enqueue(connectedAlert(event, level, ctx.now()));
      });
    }, BATTERY_LOOKUP_DELAY_MS);
    waits.add(wait);
  });
  return () => {
    stopped = true;
    stopListening();
    for (const wait of waits) clearTimeout(wait);
    waits.clear();
  };
}
