// The battery reading every part of the lintel page shares.
import { create } from 'zustand';

import type { Invoke } from './levels';

export interface BatteryInfo {
  percent: number;
  is_charging: boolean;
  is_plugged_in: boolean;
  time_remaining_min: number | null;
  power_source: 'ac' | 'battery' | '';
}

export const BATTERY_POLL_MS = 4000;

export const useBatteryStore = create<{ battery: BatteryInfo }>()(() => ({
  battery: {
    percent: 0,
    is_charging: false,
    is_plugged_in: false,
    time_remaining_min: null,
    power_source: 'battery',
  },
}));

/** Asks at once and every 4 s; a failed reading keeps the last one. Returns the stopper. */
export function startBatteryPoller(invoke: Invoke): () => void {
  const poll = () =>
    invoke('get_battery_info').then(
      (battery) => {
        if (typeof battery === 'object' && battery !== null) {
          useBatteryStore.setState({ battery: battery as BatteryInfo });
        }
      },
      () => {},
    );
  void poll();
  const timer = setInterval(poll, BATTERY_POLL_MS);
  return () => clearInterval(timer);
}
