// How the devices card reads the computer's entry and a device's level.
import {
  Bluetooth,
  Gamepad2,
  Headphones,
  Keyboard,
  Laptop,
  Mouse,
  PenTool,
  Smartphone,
  Speaker,
  Watch,
  type LucideIcon,
} from 'lucide-react';

import type { ConnectedDevice } from '../../bridge';
import { ThemeColors } from '../../shared/theme';

export const LEVEL_GREEN = '#30D158';

export function levelColour(level: number, charging: boolean): string {
  if (charging) return ThemeColors.teal;
  if (level <= 10) return ThemeColors.red;
  if (level <= 20) return ThemeColors.amber;
  return LEVEL_GREEN;
}

export type ComputerStatus = 'Charging' | 'Plugged in' | 'No battery' | 'On battery' | 'Low battery';

/**
 * A computer without a battery says so rather than showing a red 0 %, and one on mains power
 * that is not charging (full, or held below full) says it is plugged in.
 */
export function computerStatus(computer: ConnectedDevice, pluggedIn: boolean | null): ComputerStatus {
  if (!computer.battery_known) return 'No battery';
  if (computer.charging) return 'Charging';
  if (pluggedIn) return 'Plugged in';
  return computer.battery > 20 ? 'On battery' : 'Low battery';
}

/** The battery outline's fill, in percent: never thinner than a sliver. */
export const batteryFill = (level: number) => Math.max(6, Math.min(100, level));

const ICONS: Record<string, LucideIcon> = {
  laptop: Laptop,
  headphones: Headphones,
  speaker: Speaker,
  keyboard: Keyboard,
  mouse: Mouse,
  gamepad: Gamepad2,
  phone: Smartphone,
  watch: Watch,
  stylus: PenTool,
};

export const deviceIcon = (deviceType: string): LucideIcon => ICONS[deviceType] ?? Bluetooth;

/** The computer's entry and the devices after it, in the order received. */
export function splitDevices(list: readonly ConnectedDevice[]) {
  const computer = list.find((d) => d.device_type === 'laptop') ?? null;
  return { computer, devices: list.filter((d) => d !== computer) };
}
