// The lintel window's background tasks, alive as long as the lintel's page.
import { useEffect, useRef } from 'react';

import { call, listen } from '../bridge';
import { useLintelUiStore } from '../stores/lintel';
import { useSettingsStore } from '../stores/settings';
import { alertActions } from './actions';
import { LINTEL_TASKS } from './lintelTasks';
import { alertGate, alertQueue } from './queue';
import { startLintelTasks } from './tasks';

export function AlertTasks({ homeHovered }: { homeHovered(): boolean }) {
  const latest = useRef(homeHovered);
  latest.current = homeHovered;
  useEffect(
    () =>
      startLintelTasks(LINTEL_TASKS, {
        call,
        listen: (event, handler) => listen(event, (e) => handler(e.payload)),
        enqueue: (item) => alertQueue().getState().enqueue(item),
        gate: alertGate(),
        actions: alertActions,
        settings: () => useSettingsStore.getState(),
        now: Date.now,
        homeHovered: () => latest.current(),
        showVolumeHud: (level) => useLintelUiStore.getState().showVolumeHud(level),
      }),
    [],
  );
  return null;
}
