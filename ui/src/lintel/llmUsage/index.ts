// The usage meter module's part of the lintel page: its hotkey, its panel, and the switch that
// shows it.
import { deferred } from '../../shared/deferred';
import { useEvent } from '../../shared/useEvent';
import { useSettingsStore } from '../../stores/settings';
import type { ModuleEventsProps } from '../modules';

export const UsagePanel = deferred('The usage meter', () => import('./UsagePanel').then((m) => m.UsagePanel));

export function UsageMeterEvents({ open }: ModuleEventsProps) {
  useEvent('toggle-usage-meter', open);
  return null;
}

export const useUsageMeterShown = () => useSettingsStore((s) => s.usageMeterEnabled);
