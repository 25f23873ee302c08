// Ringing the alarms: each alarm once in its minute, even when the page's timers were held back.
import type { Alarm } from '../../stores/alarms';
import { WEEKDAYS } from '../../stores/alarms';
import type { AlertItem, AppAlert } from '../types';
import { hero12, hhmm, localDate } from '../time';
import { every, type Stop, type TaskContext } from './context';

export const ALARM_CHECK_MS = 1_000;
/** A minute missed while the page slept or was throttled still rings this long after. */
export const ALARM_GRACE_MS = 5 * 60_000;
export const SNOOZE_MS = 540_000;
const MINUTE_MS = 60_000;
/** Firing keys are kept this long, so that a clock set back never rings an alarm twice. */
const KEEP_FIRED_MS = 86_400_000;

const minuteStart = (ms: number) => {
  const d = new Date(ms);
  d.setSeconds(0, 0);
  return d.getTime();
};

export interface Firing {
  id: string;
  time: string;
  label: string;
}

export interface AlarmCheckState {
  /** Firing key (alarm id, local date, HH:MM) → the start of that minute. */
  fired: Map<string, number>;
  /** When the previous check ran. */
  lastCheck: number | null;
}

export const alarmCheckStart = (): AlarmCheckState => ({ fired: new Map(), lastCheck: null });

/**
 * The alarms due in the minutes since the last check (at most the grace back), each once. Keys
 * leave the memory a day after their minute, never all at once, so none can ring twice.
 */
export function alarmCheck(state: AlarmCheckState, alarms: readonly Alarm[], now: number): { state: AlarmCheckState; fires: Firing[] } {
  const fired = new Map(state.fired);
  const fires: Firing[] = [];
  const current = minuteStart(now);
  const earliest = current - ALARM_GRACE_MS;
  const from = state.lastCheck === null || state.lastCheck > now ? current : Math.max(minuteStart(state.lastCheck), earliest);
  for (let minute = from; minute <= current; minute += MINUTE_MS) {
    const at = new Date(minute);
    const time = hhmm(at);
    const weekday = WEEKDAYS[at.getDay()]!;
    for (const alarm of alarms) {
      if (!alarm.enabled || alarm.time !== time) continue;
      if (alarm.days.length > 0 && !alarm.days.includes(weekday)) continue;
      const key = `${alarm.id}-${localDate(at)}-${time}`;
      if (fired.has(key)) continue;
      fired.set(key, minute);
      fires.push({ id: alarm.id, time: alarm.time, label: alarm.label });
    }
  }
  for (const [key, minute] of fired) if (minute <= current - KEEP_FIRED_MS) fired.delete(key);
  return { state: { fired, lastCheck: now }, fires };
}

export function alarmAlert(firing: Firing, now: number): AppAlert {
  return {
    type: 'alert',
    id: `alarm-${firing.id}-${now}`,
    kind: 'alarm',
    label: 'Alarm',
    hero: hero12(firing.time),
    heroKind: 'number',
    ...(firing.label ? { sub: firing.label } : {}),
    accent: '#FF9500',
    glyph: { kind: 'bell' },
    actions: [
      { id: 'stop', label: 'Stop', primary: true },
      { id: 'snooze', label: 'Snooze 9m' },
    ],
    ttl: 60_000,
    source: firing.id,
  };
}

export interface AlarmSource {
  getState(): { alarms: readonly Alarm[] };
}

export function startAlarmTask(ctx: TaskContext, alarms: AlarmSource): Stop {
  const fire = (firing: Firing) => {
    if (!ctx.gate.kindOn('alarm')) {
      void ctx.call('show_notification', { title: firing.label || 'Alarm', body: firing.time }).catch(() => {});
      return;
    }
    ctx.enqueue(alarmAlert(firing, ctx.now()));
  };

  const snoozes = new Set<ReturnType<typeof setTimeout>>();
  const snooze = (item: AlertItem) => {
    const timer = setTimeout(() => {
      snoozes.delete(timer);
      const sub = item.type === 'alert' ? (item.sub ?? '') : '';
      fire({ id: `snooze-${item.id}`, time: hhmm(new Date(ctx.now())), label: sub });
    }, SNOOZE_MS);
    snoozes.add(timer);
  };
  // The snooze of a preview rings for real, as the settings window's sample promises.
  const unregister = ctx.actions.register(
    'alarm',
    (action, item) => {
      if (action === 'snooze') snooze(item);
    },
    { inPreview: true },
  );

  let state = alarmCheckStart();
  const check = () => {
    const step = alarmCheck(state, alarms.getState().alarms, ctx.now());
    state = step.state;
    for (const firing of step.fires) fire(firing);
  };
  const stop = every(ALARM_CHECK_MS, check);
  return () => {
    stop();
    unregister();
    for (const t of snoozes) clearTimeout(t);
    snoozes.clear();
  };
}
