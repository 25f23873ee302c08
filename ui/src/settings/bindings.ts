// What the settings window and the lintel's producers need of the calendar and the tasks, bound
// in one place to the stores that serve it.
import { useCallback, useEffect, useState } from 'react';

import { call, listen, type GcalStatus } from '../bridge';


export const TAG_COLOURS = ['#5AC8FA', '#AF52DE', '#FF9F0A', '#FF6B6B', '#FFD60A', '#64D2FF', '#BF5AF2', '#8E8E93'];

export interface TaskTagsView {
  list: { id: string; name: string; color: string; count: number }[];
  recolor(id: string, color: string): void;
  rename(id: string, name: string): void;
  remove(id: string): void;
}

/** Null while this build keeps no tasks. */
export function useTaskTags(): TaskTagsView | null {
  return null;
}

export { cleanText, validateIcalUrl, type CalendarEvent, type CalendarSource, type EventsByDay, type SourceSyncStatus } from '../calendar/model';
export { useCalendarStore } from '../calendar/store';

export interface GcalStatusView {
  status: GcalStatus | null;
  set(status: GcalStatus): void;
  refresh(): void;
}

/** The latest Google status: asked at mount and after each sign-in or sync event of the core. */
export function useGcalStatus(): GcalStatusView {
  const [status, setStatus] = useState<GcalStatus | null>(null);
  const refresh = useCallback(() => {
    call('gcal_status').then(setStatus, () => {});
  }, []);
  useEffect(() => {
    refresh();
    const stops = ['gcal-changed', 'gcal-synced'].map((event) => listen(event, refresh).catch(() => () => {}));
    return () => {
      for (const stop of stops) void stop.then((s) => s());
    };
  }, [refresh]);
  return { status, set: setStatus, refresh };
}
