// Turns the core's "claude-activity" events into sessions of the activity store, with the two
// timers each session keeps: silence ends it, and an ended session leaves shortly after.
import { isObject, listenFor, type Listen, type Stop } from '../../alerts/producers/context';
import { sessionKey, type ActivityEvent, type ActivityStore } from '../../stores/activity';

export const IDLE_MS = 30_000;
export const REMOVE_MS = 2_000;

/** The event as the core sends it, or null when any field has the wrong type. */
export function readActivityEvent(value: unknown): ActivityEvent | null {
  if (!isObject(value)) return null;
  const { session_id, grid_state, context_line, detail_text, is_done } = value;
  if (
    typeof session_id !== 'string' ||
    typeof grid_state !== 'string' ||
    typeof context_line !== 'string' ||
    typeof detail_text !== 'string' ||
    typeof is_done !== 'boolean'
  ) {
    return null;
  }
  return { session_id, grid_state, context_line, detail_text, is_done };
}

type Timer = ReturnType<typeof setTimeout>;

export function startActivityListener(listen: Listen, store: ActivityStore): Stop {
  const idle = new Map<string, Timer>();
  const removal = new Map<string, Timer>();

  const cancel = (timers: Map<string, Timer>, key: string) => {
    const timer = timers.get(key);
    if (timer !== undefined) clearTimeout(timer);
    timers.delete(key);
  };
  const startRemoval = (key: string) => {
    cancel(removal, key);
    removal.set(key, setTimeout(() => {
      removal.delete(key);
      store.getState().removeSession(key);
    }, REMOVE_MS));
  };
  const end = (key: string) => {
    store.getState().markSessionDone(key);
    startRemoval(key);
  };
  // Sessions the store let go of to stay within its cap take their timers with them.
  const forgetEvicted = () => {
    const { sessions } = store.getState();
    for (const timers of [idle, removal]) {
      for (const key of [...timers.keys()]) if (!sessions.has(key)) cancel(timers, key);
    }
  };

  const onEvent = (payload: unknown) => {
    const event = readActivityEvent(payload);
    if (!event) return;
    const key = sessionKey(event.session_id);
    if (event.is_done) {
      cancel(idle, key);
      end(key);
      return;
    }
    store.getState().setActivity(event);
    // A session that works again is no longer on its way out.
    cancel(removal, key);
    cancel(idle, key);
    idle.set(key, setTimeout(() => {
      idle.delete(key);
      end(key);
    }, IDLE_MS));
    forgetEvicted();
  };

  const unlisten = listenFor(listen, 'claude-activity', onEvent);
  return () => {
    unlisten();
    for (const timer of [...idle.values(), ...removal.values()]) clearTimeout(timer);
    idle.clear();
    removal.clear();
  };
}
