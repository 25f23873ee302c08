// The lintel window's calendar producers: the iCal feeds, downloaded through the core and parsed
// here, and the Google events the core syncs, taken into the same store; the invites they hold
// and the rule that asks Google to sync often while an event is near.
import { every, isObject, listenFor, type Stop, type TaskContext } from '../alerts/producers/context';
import type { AppAlert } from '../alerts/types';
import { MONTH_SHORT } from '../shared/timeText';
import {
  DayFiler, eventCount, eventWhenLabel, filterEvents, googleEventsByDay, hasEventSoon, inviteAlertText,
  isGoogle, mergeEvents, parseLocalIso,
  type CalendarEvent, type CalendarSource, type EventsByDay, type GcalEvent, type GcalSyncResult,
} from './model';
import type { CalendarStore } from './store';
import { calendarWidgetShown, onCalendarWidgetsChange } from './visibility';

export const SYNC_MS = 900_000;
export const FAST_POLL_CHECK_MS = 60_000;
export const INVITES_SEEN_KEY = 'tirvane-gcal-invites-seen-v1';
export const GOOGLE_CALENDAR_APP = 'https://calendar.google.com/calendar/u/0/r';
export const NOT_A_CALENDAR =
  'That address returned a web page, not a calendar. Use the secret address in iCal format.';

// A feed's address is its key: whatever text comes back keeps only the address's origin.
const redacted = (text: string) =>
  text.replace(/\b(?:https?|webcals?):\/\/[^\s/"'<>)]+[^\s"'<>)]*/gi, (url) => {
    const origin = /^[a-z]+:\/\/[^\s/?#]+/i.exec(url)?.[0] ?? '';
    return url.length > origin.length ? `${origin}/…` : origin;
  });

/** What the user reads of a failed download. */
export function syncErrorText(error: unknown): string {
  const text = redacted(typeof error === 'string' ? error : error instanceof Error ? error.message : '');
  if (/HTTP (401|403)/.test(text)) return 'Access denied. Use the secret address in iCal format, not the public link.';
  if (/HTTP 404/.test(text)) return 'Address not found (404). Copy the iCal address again.';
  if (/HTTP 5\d\d/.test(text)) return 'The calendar server had a problem. It will retry in 15 minutes.';
  if (/URL not allowed/i.test(text)) return 'Only public web addresses (https) work.';
  if (/fetch failed|timed out|error sending request/i.test(text)) {
    return "Couldn't reach the calendar server. Check your connection.";
  }
  if (text.length > 120) return `${text.slice(0, 117)}…`;
  return text || 'Sync failed.';
}

const feedKey = (sources: readonly CalendarSource[]) =>
  JSON.stringify(sources.map((s) => [s.id, s.url, s.enabled]));

type Fetched = { source: CalendarSource; events: EventsByDay } | { source: CalendarSource; error: string };

/**
 * Runs of the feeds' download. Runs may overlap; one that finishes after a newer run has
 * applied is dropped, and each applies only to the feeds still listed, so that a removed feed
 * never comes back.
 */
export function icalSyncer(ctx: Pick<TaskContext, 'call' | 'now'>, store: CalendarStore) {
  let started = 0;
  let applied = 0;
  return async function sync(): Promise<void> {
    const run = ++started;
    const wanted = store.getState().sources.filter((s) => s.enabled && s.url.trim() !== '');
    const results = await Promise.all(
      wanted.map(async (source): Promise<Fetched> => {
        try {
          const text = await ctx.call('fetch_ical', { url: source.url });
          if (typeof text !== 'string' || !/BEGIN:VCALENDAR/i.test(text)) return { source, error: NOT_A_CALENDAR };
          // The parser and its zone table load with the first feed, not with the page.
          const { parseIcsFeed } = await import('./ics');
          return { source, events: parseIcsFeed(text, source.id, new Date(ctx.now())) };
        } catch (err) {
          return { source, error: syncErrorText(err) };
        }
      }),
    );
    if (run < applied) return;
    applied = run;
    const state = store.getState();
    const listed = new Map(state.sources.map((s) => [s.id, s]));
    const current = results.filter((r) => listed.get(r.source.id)?.enabled && listed.get(r.source.id)?.url === r.source.url);
    const filer = new DayFiler();
    for (const r of current) {
      filer.addAll('events' in r ? r.events : filterEvents(state.events, (e) => e.sourceId === r.source.id));
    }
    state.replaceEvents(filer.done());
    const at = ctx.now();
    for (const r of current) {
      state.setStatus(r.source.id, 'events' in r ? { at, ok: true, count: eventCount(r.events) } : { at, ok: false, count: 0, error: r.error });
    }
    // The settings window removes a feed without writing statuses, which belong to this window.
    const status = store.getState().status;
    if (Object.keys(status).some((id) => !listed.has(id))) {
      store.setState({ status: Object.fromEntries(Object.entries(status).filter(([id]) => listed.has(id))) });
    }
  };
}

/** Syncs at once, every 15 minutes, when the feeds change, and when asked to. */
export function startIcalSync(ctx: TaskContext, store: CalendarStore): Stop {
  const sync = icalSyncer(ctx, store);
  const run = () => void sync().catch((err) => console.warn('calendar sync failed:', err));
  let stopTimer = every(SYNC_MS, run);
  let key = feedKey(store.getState().sources);
  const unsubscribe = store.subscribe((state) => {
    const next = feedKey(state.sources);
    if (next === key) return;
    key = next;
    stopTimer();
    stopTimer = every(SYNC_MS, run);
  });
  const stops = ['calendar-sync-now', 'gcal-changed'].map((event) => listenFor(ctx.listen, event, run));
  return () => {
    stopTimer();
    unsubscribe();
    stops.forEach((stop) => stop());
  };
}

function gcalEventOf(v: unknown): GcalEvent | null {
  if (!isObject(v)) return null;
  const { id, calendarId, title, start, end, allDay } = v;
  if (typeof id !== 'string' || typeof calendarId !== 'string' || typeof start !== 'string') return null;
  const text = (k: string) => (typeof v[k] === 'string' ? { [k]: v[k] as string } : {});
  return {
    id,
    calendarId,
    title: typeof title === 'string' ? title : '',
    start,
    end: typeof end === 'string' ? end : start,
    allDay: allDay === true,
    ...text('location'), ...text('organizer'), ...text('rsvp'), ...text('meetUrl'), ...text('calendarColor'),
    ...(typeof v.attendeeCount === 'number' && { attendeeCount: v.attendeeCount }),
  };
}

export function readSyncResult(v: unknown): GcalSyncResult | null {
  if (!isObject(v) || !Array.isArray(v.events)) return null;
  return {
    events: v.events.map(gcalEventOf).filter((e): e is GcalEvent => e !== null),
    failedCalendarIds: Array.isArray(v.failedCalendarIds)
      ? v.failedCalendarIds.filter((id): id is string => typeof id === 'string')
      : [],
    syncedAt: typeof v.syncedAt === 'number' ? v.syncedAt : 0,
  };
}

/** The stored invite memory; null when never recorded or unreadable. */
export function readInvitesSeen(storage: Storage): string[] | null {
  try {
    const value: unknown = JSON.parse(storage.getItem(INVITES_SEEN_KEY) ?? 'null');
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : null;
  } catch {
    return null;
  }
}

/** The invites to announce, and the memory to keep: the first result after sign-in only records. */
export function newInvites(events: EventsByDay, seen: readonly string[] | null, now: number) {
  const pending = new Map<string, CalendarEvent>();
  const present = new Set<string>();
  for (const list of Object.values(events)) {
    for (const e of list) {
      if (!isGoogle(e)) continue;
      present.add(e.id);
      if (e.rsvp === 'needsAction' && parseLocalIso(e.start) > now) pending.set(e.id, e);
    }
  }
  const sorted = [...pending.values()].sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
  const seenSet = new Set(seen ?? []);
  return {
    alert: seen === null ? [] : sorted.filter((e) => !seenSet.has(e.id)),
    memory: [...new Set([...(seen ?? []).filter((id) => present.has(id)), ...pending.keys()])],
  };
}

export function inviteAlert(event: CalendarEvent): AppAlert {
  const start = new Date(parseLocalIso(event.start));
  return {
    type: 'alert',
    id: `invite-${event.id}`,
    kind: 'invite',
    label: 'New invite',
    ...inviteAlertText(event, eventWhenLabel(event)),
    heroKind: 'text',
    accent: '#0A84FF',
    glyph: { kind: 'dateTile', month: MONTH_SHORT[start.getMonth()]!.toUpperCase(), day: start.getDate() },
    actions: [{ id: 'open', label: 'Open Calendar', primary: true }, { id: 'later', label: 'Later' }],
    ttl: 20_000,
  };
}

export interface BridgeDeps extends TaskContext {
  storage(): Storage;
}

/** Google's events into the store, the invites they bring, and how often the core syncs them. */
export function startGoogleCalendarBridge(ctx: BridgeDeps, store: CalendarStore): Stop {
  let stopped = false;
  const apply = (result: GcalSyncResult) => {
    let events = googleEventsByDay(result.events);
    if (result.failedCalendarIds.length) {
      const failed = new Set(result.failedCalendarIds.map((id) => `google:${id}`));
      events = mergeEvents(events, filterEvents(store.getState().events, (e) => isGoogle(e) && failed.has(e.sourceId)));
    }
    store.getState().replaceGoogleEvents(events);
    raiseInvites(events);
  };
  const raiseInvites = (events: EventsByDay) => {
    let storage: Storage;
    try {
      storage = ctx.storage();
    } catch {
      return;
    }
    const { alert, memory } = newInvites(events, readInvitesSeen(storage), ctx.now());
    try {
      storage.setItem(INVITES_SEEN_KEY, JSON.stringify(memory));
    } catch {
      // Not kept: the next result records again.
    }
    alert.forEach((e) => ctx.enqueue(inviteAlert(e)));
  };
  const signedIn = () =>
    ctx.call('gcal_status').then((status) => isObject(status) && status.signedIn === true, () => null);

  const unregister = ctx.actions.register('invite', (action) => {
    if (action === 'open') void ctx.call('plugin:opener|open_url', { url: GOOGLE_CALENDAR_APP }).catch(() => {});
  });
  const stopSynced = listenFor(ctx.listen, 'gcal-synced', (payload) => {
    if (!isObject(payload) || payload.ok !== true) return;
    const result = readSyncResult(payload.result);
    if (result) apply(result);
  });
  const stopChanged = listenFor(ctx.listen, 'gcal-changed', () => {
    void signedIn().then((yes) => {
      if (stopped || yes !== false) return;
      store.getState().clearGoogleEvents();
      try {
        ctx.storage().removeItem(INVITES_SEEN_KEY);
      } catch {
        // Nothing to forget.
      }
    });
  });
  void signedIn().then(async (yes) => {
    if (!yes || stopped) return;
    const last = await ctx.call('gcal_last_result').catch(() => null);
    const result = readSyncResult(last);
    if (result && !stopped) apply(result);
  });

  let sent: boolean | null = null;
  const checkFastPoll = () => {
    const fast = hasEventSoon(store.getState().events, calendarWidgetShown(), ctx.now());
    if (fast === sent) return;
    sent = fast;
    void ctx.call('gcal_set_fast_poll', { fast }).catch(() => {
      sent = null;
    });
  };
  const stopPoll = every(FAST_POLL_CHECK_MS, checkFastPoll);
  const stopVisibility = onCalendarWidgetsChange(checkFastPoll);

  return () => {
    stopped = true;
    unregister();
    stopSynced();
    stopChanged();
    stopPoll();
    stopVisibility();
  };
}
