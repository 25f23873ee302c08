// Going offline and coming back: a change counts once two readings in a row agree on it.
import type { NetworkStatus } from '../../bridge';
import type { AppAlert } from '../types';
import { every, isObject, poll, type Stop, type TaskContext } from './context';

export const NETWORK_POLL_MS = 5_000;
const READINGS_TO_CONFIRM = 2;

export type NetworkKind = NetworkStatus['kind'];
export type NetworkReading = NetworkStatus;

export interface NetworkState {
  /** Null before the first reading. */
  confirmed: boolean | null;
  differing: number;
  /** The last connection seen online. */
  kind: NetworkKind | null;
  name: string | null;
}

export const NETWORK_START: NetworkState = { confirmed: null, differing: 0, kind: null, name: null };

const KINDS: readonly NetworkKind[] = ['wifi', 'ethernet', 'cellular', 'other', 'none'];

export function readNetwork(value: unknown): NetworkReading | null {
  if (!isObject(value) || typeof value.online !== 'boolean') return null;
  const kind = KINDS.includes(value.kind as NetworkKind) ? (value.kind as NetworkKind) : 'other';
  const name = typeof value.name === 'string' && value.name !== '' ? value.name : null;
  return { online: value.online, kind, name };
}

const kindWord = (kind: NetworkKind | null) =>
  kind === 'ethernet' ? 'Ethernet' : kind === 'cellular' ? 'Cellular' : 'Wi-Fi';

function backOnline(reading: NetworkReading, now: number): AppAlert {
  return {
    type: 'alert',
    id: `network-back-${now}`,
    kind: 'network',
    label: 'Back online',
    hero: reading.name ?? kindWord(reading.kind),
    heroKind: 'text',
    sub: `${kindWord(reading.kind)} connected`,
    accent: '#5AC8FA',
    glyph: reading.kind === 'ethernet' ? { kind: 'ethernet', online: true } : { kind: 'wifi', online: true },
    ttl: 4_000,
  };
}

function offline(state: NetworkState, now: number): AppAlert {
  // Never seen online: a wireless connection is the likelier one to have been lost.
  const kind = state.kind ?? 'wifi';
  return {
    type: 'alert',
    id: `network-drop-${now}`,
    kind: 'network',
    label: 'Offline',
    hero: state.name ?? kindWord(kind),
    heroKind: 'text',
    sub: kind === 'ethernet' ? 'Cable unplugged' : kind === 'cellular' ? 'Cellular connection lost' : 'Wi-Fi connection lost',
    accent: '#FF453A',
    glyph: kind === 'ethernet' ? { kind: 'ethernet', online: false } : { kind: 'wifi', online: false },
    ttl: 5_000,
  };
}

const seen = (state: NetworkState, r: NetworkReading): NetworkState =>
  r.online ? { ...state, kind: r.kind, name: r.name } : state;

export function networkStep(
  state: NetworkState,
  reading: NetworkReading,
  now: number,
): { state: NetworkState; alert?: AppAlert } {
  if (state.confirmed === null) return { state: seen({ ...state, confirmed: reading.online, differing: 0 }, reading) };
  if (reading.online === state.confirmed) return { state: seen({ ...state, differing: 0 }, reading) };
  const differing = state.differing + 1;
  if (differing < READINGS_TO_CONFIRM) return { state: { ...state, differing } };
  const confirmed = { ...state, confirmed: reading.online, differing: 0 };
  return reading.online
    ? { state: seen(confirmed, reading), alert: backOnline(reading, now) }
    : { state: confirmed, alert: offline(state, now) };
}

export function startNetworkTask(ctx: TaskContext): Stop {
  let state = NETWORK_START;
  return every(
    NETWORK_POLL_MS,
    poll(() => ctx.call('get_network_status'), readNetwork, (reading) => {
      const step = networkStep(state, reading, ctx.now());
      state = step.state;
      if (step.alert) ctx.enqueue(step.alert);
    }),
  );
}
