// Plugging in, and the battery running low, critical or full, from the lintel's battery reading.
import type { BatteryInfo } from '../../bridge';
import type { AppAlert } from '../types';
import { clamp01, type Stop, type TaskContext } from './context';

export const CRITICAL_LEVEL = 10;
export const REARM_MARGIN = 5;

/** "~1h 5m to full", or "Plugged in" while the time is unknown. */
export function chargeSub(minutes: number | null): string {
  if (minutes === null || !(minutes > 0)) return 'Plugged in';
  const h = Math.floor(minutes / 60);
  const m = Math.floor(minutes % 60);
  const parts = [h > 0 ? `${h}h` : '', m > 0 ? `${m}m` : ''].filter(Boolean);
  return `~${parts.join(' ')} to full`;
}

export interface ChargingState {
  pluggedIn: boolean;
}

export const CHARGING_START: ChargingState = { pluggedIn: false };

/**
 * The edge from unplugged to plugged in; starting on mains power counts as one. Held back while
 * the pointer has the music panel open, and on a computer without a battery (its level reads 0).
 */
export function chargingStep(
  state: ChargingState,
  reading: BatteryInfo,
  homeHovered: boolean,
  now: number,
): { state: ChargingState; alert?: AppAlert } {
  const next = { pluggedIn: reading.is_plugged_in };
  if (!reading.is_plugged_in || state.pluggedIn || homeHovered || !(reading.percent > 0)) return { state: next };
  return {
    state: next,
    alert: {
      type: 'alert',
      id: `charging-${now}`,
      kind: 'charging',
      label: 'Charging',
      hero: String(Math.round(reading.percent)),
      unit: '%',
      heroKind: 'number',
      sub: chargeSub(reading.time_remaining_min),
      accent: '#FFD600',
      glyph: { kind: 'bolt', level: clamp01(reading.percent / 100) },
      ttl: 3_500,
    },
  };
}

export interface LevelState {
  initialised: boolean;
  lowArmed: boolean;
  criticalArmed: boolean;
  fullArmed: boolean;
}

export const LEVEL_START: LevelState = { initialised: false, lowArmed: true, criticalArmed: true, fullArmed: true };

function low(p: number, now: number): AppAlert {
  return {
    type: 'alert',
    id: `battery-low-${now}`,
    kind: 'batteryLow',
    label: 'Battery low',
    hero: String(p),
    unit: '%',
    heroKind: 'number',
    sub: 'Plug in soon',
    accent: '#FF9F0A',
    glyph: { kind: 'cell', level: clamp01(p / 100), mode: 'normal' },
    ttl: 6_000,
  };
}

function critical(p: number, now: number): AppAlert {
  return {
    ...low(p, now),
    label: 'Battery critical',
    sub: 'Plug in now',
    accent: '#FF453A',
    glyph: { kind: 'cell', level: clamp01(p / 100), mode: 'low' },
    ttl: 8_000,
  };
}

function full(now: number): AppAlert {
  return {
    type: 'alert',
    id: `battery-full-${now}`,
    kind: 'batteryFull',
    label: 'Fully charged',
    hero: '100',
    unit: '%',
    heroKind: 'number',
    sub: 'You can unplug',
    accent: '#30D158',
    glyph: { kind: 'cell', level: 1, mode: 'full' },
    ttl: 5_000,
  };
}

/** Low, critical and full, each armed again only once the level has moved back clear of it. */
export function levelStep(
  state: LevelState,
  reading: BatteryInfo,
  lowThreshold: number,
  now: number,
): { state: LevelState; alert?: AppAlert } {
  const p = Math.round(reading.percent);
  if (!(p > 0)) return { state };
  const plugged = reading.is_plugged_in;
  if (!state.initialised) {
    const first: LevelState = {
      initialised: true,
      lowArmed: p > lowThreshold,
      criticalArmed: p > CRITICAL_LEVEL,
      fullArmed: !(plugged && p >= 100),
    };
    if (!plugged && p <= CRITICAL_LEVEL) {
      return { state: { ...first, lowArmed: false, criticalArmed: false }, alert: critical(p, now) };
    }
    return { state: first };
  }
  if (plugged) {
    const armed = { ...state, lowArmed: true, criticalArmed: true };
    if (p >= 100 && state.fullArmed) return { state: { ...armed, fullArmed: false }, alert: full(now) };
    return { state: armed };
  }
  const armed: LevelState = {
    ...state,
    fullArmed: true,
    lowArmed: state.lowArmed || p >= lowThreshold + REARM_MARGIN,
    criticalArmed: state.criticalArmed || p >= CRITICAL_LEVEL + REARM_MARGIN,
  };
  if (p <= CRITICAL_LEVEL && armed.criticalArmed) {
    return { state: { ...armed, criticalArmed: false, lowArmed: false }, alert: critical(p, now) };
  }
  if (p <= lowThreshold && p > CRITICAL_LEVEL && armed.lowArmed) {
    return { state: { ...armed, lowArmed: false }, alert: low(p, now) };
  }
  return { state: armed };
}

export interface BatteryReadings {
  subscribe(listener: (state: { battery: BatteryInfo }) => void): () => void;
}

/** Runs on every new reading of the lintel's battery poller. */
export function startBatteryTasks(ctx: TaskContext, readings: BatteryReadings, homeHovered: () => boolean): Stop {
  let charging = CHARGING_START;
  let levels = LEVEL_START;
  return readings.subscribe(({ battery }) => {
    const now = ctx.now();
    const plug = chargingStep(charging, battery, homeHovered(), now);
    charging = plug.state;
    if (plug.alert) ctx.enqueue(plug.alert);
    const level = levelStep(levels, battery, ctx.settings().batteryLowThreshold, now);
    levels = level.state;
    if (level.alert) ctx.enqueue(level.alert);
  });
}
