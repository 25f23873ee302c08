// What the lintel's background tasks are handed, and the small timer and event shells they share.
import type { Call } from '../../bridge';
import { repeatEvery } from '../../shared/ticks';
import type { SettingsState } from '../../stores/settings';
import type { AlertActionRegistry } from '../actions';
import type { AlertGate } from '../gate';
import type { AlertItem } from '../types';

export type Listen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
export type Stop = () => void;

export interface TaskContext {
  call: Call;
  listen: Listen;
  enqueue(item: AlertItem): void;
  gate: AlertGate;
  actions: AlertActionRegistry;
  settings(): SettingsState;
  now(): number;
}

/** Runs `tick` at once and then every `ms` on the page's grid, until stopped. */
export function every(ms: number, tick: () => void): Stop {
  tick();
  return repeatEvery(ms, tick);
}

/** Listens until stopped; a subscription that fails is ignored, one that ends late is undone. */
export function listenFor(listen: Listen, event: string, handler: (payload: unknown) => void): Stop {
  let stopped = false;
  let unlisten: Stop | null = null;
  listen(event, (payload) => {
    if (!stopped) handler(payload);
  }).then(
    (stop) => (stopped ? stop() : (unlisten = stop)),
    () => {},
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** A poll whose failed or unreadable answers are skipped. */
export function poll<T>(ask: () => Promise<unknown>, read: (value: unknown) => T | null, use: (value: T) => void) {
  return () =>
    ask().then(
      (value) => {
        const reading = read(value);
        if (reading !== null) use(reading);
      },
      () => {},
    );
}

export const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
export const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
export const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
