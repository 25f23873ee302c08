// The lintel window's background tasks, alive as long as the lintel's page. None of them draws
// at once, so they, and the code they need, wait until the lintel's first frame is on screen.
import { useEffect, useRef } from 'react';

import { call, listen } from '../bridge';
import { afterFirstFrame } from '../shared/firstFrame';
import { useLintelUiStore } from '../stores/lintel';
import { useSettingsStore } from '../stores/settings';
import { alertActions } from './actions';
import { alertGate, alertQueue } from './queue';

export function AlertTasks({ homeHovered }: { homeHovered(): boolean }) {
  const latest = useRef(homeHovered);
  latest.current = homeHovered;
  useEffect(() => {
    let ended = false;
    let stop = () => {};
    const start = async () => {
      const [{ LINTEL_TASKS }, { startLintelTasks }] = await Promise.all([import('./lintelTasks'), import('./tasks')]);
      if (ended) return;
      stop = startLintelTasks(LINTEL_TASKS, {
        call,
        listen: (event, handler) => listen(event, (e) => handler(e.payload)),
        enqueue: (item) => alertQueue().getState().enqueue(item),
        gate: alertGate(),
        actions: alertActions,
        settings: () => useSettingsStore.getState(),
        now: Date.now,
        homeHovered: () => latest.current(),
        showVolumeHud: (level) => useLintelUiStore.getState().showVolumeHud(level),
      });
    };
    const unschedule = afterFirstFrame(() => void start());
    return () => {
      ended = true;
      unschedule();
      stop();
    };
  }, []);
  return null;
}
