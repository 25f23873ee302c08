// The memory alert: the load at or above the user's threshold, at most once in five minutes.
import type { AppAlert } from '../types';
import { clamp01, every, isNum, isObject, poll, type Stop, type TaskContext } from './context';

export const MEMORY_POLL_MS = 30_000;
export const MEMORY_COOL_DOWN_MS = 300_000;

export interface MemoryReading {
  ram_percent: number;
  ram_used_gb: number;
  ram_total_gb: number;
}

export interface MemoryState {
  lastAlertAt: number;
}

export const MEMORY_START: MemoryState = { lastAlertAt: 0 };

export function readMemory(value: unknown): MemoryReading | null {
  if (!isObject(value)) return null;
  const { ram_percent, ram_used_gb, ram_total_gb } = value;
  if (!isNum(ram_percent) || !isNum(ram_used_gb) || !isNum(ram_total_gb)) return null;
  return { ram_percent, ram_used_gb, ram_total_gb };
}

export function memoryStep(
  state: MemoryState,
  reading: MemoryReading,
  threshold: number,
  now: number,
): { state: MemoryState; alert?: AppAlert } {
  const { ram_percent: load } = reading;
  if (load < threshold || now - state.lastAlertAt <= MEMORY_COOL_DOWN_MS) return { state };
  return {
    state: { lastAlertAt: now },
    alert: {
      type: 'alert',
      id: `ram-${now}`,
      kind: 'memory',
      label: 'Memory',
      hero: String(Math.round(load)),
      unit: '%',
      heroKind: 'number',
      sub: `${reading.ram_used_gb.toFixed(1)} GB of ${reading.ram_total_gb.toFixed(1)} GB in use`,
      accent: load >= 95 ? '#FF453A' : '#FF9F0A',
      glyph: { kind: 'chip', level: clamp01(load / 100) },
      ttl: 12_000,
    },
  };
}

export function startMemoryTask(ctx: TaskContext): Stop {
  let state = MEMORY_START;
  return every(
    MEMORY_POLL_MS,
    poll(() => ctx.call('get_system_stats'), readMemory, (reading) => {
      const step = memoryStep(state, reading, ctx.settings().memoryThreshold, ctx.now());
      state = step.state;
      if (step.alert) ctx.enqueue(step.alert);
    }),
  );
}
