// What the settings window and the lintel's producers need of the calendar and the tasks, bound
// in one place to the stores that serve it.
import { useEffect, useMemo, useRef, useState } from 'react';

import { call, listen, type GcalStatus } from '../bridge';
import { createGcalStatusWatcher, type GcalStatusWatcher } from '../calendar/statusWatcher';
import { TAG_PALETTE, useTodoStore, type TaskTag, type TodoItem } from '../widgets/todo/store';

export const TAG_COLOURS = TAG_PALETTE;

export interface TaskTagsView {
  list: { id: string; name: string; color: string; count: number }[];
  recolor(id: string, color: string): void;
  /** False when the name was refused (empty, or another tag's). */
  rename(id: string, name: string): boolean;
  remove(id: string): void;
}

export function taskTagList(tags: readonly TaskTag[], todos: readonly TodoItem[]): TaskTagsView['list'] {
  return tags.map((tag) => ({ ...tag, count: todos.filter((t) => t.tags.includes(tag.id)).length }));
}

export function useTaskTags(): TaskTagsView {
  const tags = useTodoStore((s) => s.tags);
  const todos = useTodoStore((s) => s.todos);
  const list = useMemo(() => taskTagList(tags, todos), [tags, todos]);
  return useMemo(() => {
    const store = useTodoStore.getState();
    return { list, recolor: store.recolorTag, rename: store.renameTag, remove: store.deleteTag };
  }, [list]);
}

export { cleanText, validateIcalUrl, type CalendarEvent, type CalendarSource, type EventsByDay, type SourceSyncStatus } from '../calendar/model';
export { useCalendarStore } from '../calendar/store';

export interface GcalStatusView {
  status: GcalStatus | null;
  set(status: GcalStatus): void;
  refresh(): void;
}

/** The latest Google status, from a watcher that lives as long as the view. */
export function useGcalStatus(): GcalStatusView {
  const [status, setStatus] = useState<GcalStatus | null>(null);
  const watcher = useRef<GcalStatusWatcher | null>(null);
  useEffect(() => {
    const w = createGcalStatusWatcher(call, (event, handler) => listen(event, (e) => handler(e.payload)));
    watcher.current = w;
    setStatus(w.store.getState().status);
    const unsubscribe = w.store.subscribe((s) => setStatus(s.status));
    return () => {
      unsubscribe();
      w.stop();
      watcher.current = null;
    };
  }, []);
  return useMemo(
    () => ({
      status,
      set: (next) => watcher.current?.store.getState().setStatus(next),
      refresh: () => void watcher.current?.store.getState().refresh(),
    }),
    [status],
  );
}
