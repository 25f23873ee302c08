// The battery reading every part of the lintel page shares.
import { create } from 'zustand';
import { shallow } from 'zustand/shallow';

import type { BatteryInfo, Call } from '../bridge';
import { repeatEvery } from '../shared/ticks';

export type { BatteryInfo };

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

/**
 * Asks at once and every 4 s; a failed reading keeps the last one, and an unchanged one renders
 * nothing. Returns the stopper.
 */
export function startBatteryPoller(call: Call): () => void {
  const poll = () =>
    call('get_battery_info').then(
      (battery) => {
        if (typeof battery === 'object' && battery !== null && !shallow(battery, useBatteryStore.getState().battery)) {
          useBatteryStore.setState({ battery });
        }
      },
      () => {},
    );
  void poll();
  return repeatEvery(BATTERY_POLL_MS, () => void poll());
}
