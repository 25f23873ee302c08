import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import { PAST_TURN_MS } from '../../shared/ticks';
import type { Alarm, Weekday } from '../../stores/alarms';
import { buildSample } from '../samples';
import { settle, testContext, type TestContext } from '../testContext';
import type { AppAlert } from '../types';
import { hero12 } from '../time';
import { ALARM_GRACE_MS, alarmCheck, alarmCheckStart, SNOOZE_MS, startAlarmTask } from './alarm';

const alarm = (id: string, time: string, over: Partial<Alarm> = {}): Alarm =>
  ({ id, time, label: 'Alarm', enabled: true, days: [], ...over });
// Monday 3 March 2025, local time.
const at = (h: number, m: number, s = 0) => new Date(2025, 2, 3, h, m, s).getTime();

describe('12-hour hero', () => {
  it.each([['07:30', '7:30'], ['00:05', '12:05'], ['12:15', '12:15'], ['13:05', '1:05'], ['23:59', '11:59']])(
    '%s → %s', (time, hero) => expect(hero12(time)).toBe(hero),
  );
});

describe('alarm checks', () => {
  /** The ids fired by checks at the given moments. */
  const fired = (alarms: Alarm[], moments: number[]) => {
    let state = alarmCheckStart();
    const ids: string[] = [];
    for (const now of moments) {
      const step = alarmCheck(state, alarms, now);
      state = step.state;
      ids.push(...step.fires.map((f) => f.id));
    }
    return ids;
  };

  it.each<[string, Alarm[], number[], string[]]>([
    ['once in its minute', [alarm('a', '07:30')], [at(7, 29, 59), at(7, 30), at(7, 30, 1), at(7, 30, 59), at(7, 31)], ['a']],
    ['switched off', [alarm('a', '07:30', { enabled: false })], [at(7, 30)], []],
    ['a weekday list without today', [alarm('a', '07:30', { days: ['Sat', 'Sun'] })], [at(7, 30)], []],
    ['a weekday list with today', [alarm('a', '07:30', { days: ['Mon'] as Weekday[] })], [at(7, 30)], ['a']],
    ['two alarms in one minute', [alarm('a', '07:30'), alarm('b', '07:30')], [at(7, 30, 5)], ['a', 'b']],
    ['timers held back across the minute', [alarm('a', '07:30')], [at(7, 29, 58), at(7, 33, 10)], ['a']],
    ['held back past the grace', [alarm('a', '07:30')], [at(7, 29, 58), at(7, 30) + ALARM_GRACE_MS + 60_000], []],
    ['not on the first check after the minute', [alarm('a', '07:30')], [at(7, 31)], []],
    ['the clock set back into the minute', [alarm('a', '07:30')], [at(7, 30, 30), at(7, 40), at(7, 30, 40)], ['a']],
    ['across midnight', [alarm('a', '23:59'), alarm('b', '00:00')], [new Date(2025, 2, 3, 23, 58, 59).getTime(), at(0, 1) + 86_400_000], ['a', 'b']],
  ])('%s', (_, alarms, moments, ids) => {
    expect(fired(alarms, moments)).toEqual(ids);
  });

  it('never rings one twice in its minute, however many keys it holds, and forgets them a day later', () => {
    const many = Array.from({ length: 250 }, (_, i) => alarm(`a${i}`, '07:30'));
    let step = alarmCheck(alarmCheckStart(), many, at(7, 30));
    expect(step.fires).toHaveLength(250);
    step = alarmCheck(step.state, many, at(7, 30, 1));
    expect(step.fires).toHaveLength(0);
    step = alarmCheck(step.state, many, at(7, 29) + 86_400_000);
    expect(step.state.fired.size).toBe(250);
    step = alarmCheck(step.state, many, at(7, 30) + 86_400_000);
    expect(step.fires).toHaveLength(250);
    expect(step.state.fired.size).toBe(250);
  });
});

describe('the alarm task', () => {
  let ctx: TestContext;
  const alarms: Alarm[] = [];
  const source = { getState: () => ({ alarms }) };
  beforeEach(() => {
    localStorage.clear();
    alarms.length = 0;
    vi.useFakeTimers({ now: at(7, 29, 58) });
    ctx = testContext();
    ctx.bridge.reply('show_notification', null);
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  it('raises the alarm alert with its buttons, for each of two alarms in one minute', async () => {
    alarms.push(alarm('x', '07:30', { label: 'Wake up' }), alarm('y', '07:30', { label: '' }));
    const stop = startAlarmTask(ctx, source);
    // The check runs on the page's grid, a few ms past each second.
    await vi.advanceTimersByTimeAsync(2_000 + PAST_TURN_MS);
    const rung = at(7, 30) + PAST_TURN_MS;
    expect(ctx.shown()).toEqual([
      { type: 'alert', id: `alarm-x-${rung}`, kind: 'alarm', label: 'Alarm', hero: '7:30', heroKind: 'number',
        sub: 'Wake up', accent: '#FF9500', glyph: { kind: 'bell' }, source: 'x', ttl: 60_000,
        actions: [{ id: 'stop', label: 'Stop', primary: true }, { id: 'snooze', label: 'Snooze 9m' }] },
      expect.objectContaining({ id: `alarm-y-${rung}`, source: 'y' }),
    ]);
    expect(ctx.shown()[1]).not.toHaveProperty('sub');
    stop();
  });

  it('goes out as a desktop notification with the alarm kind switched off', async () => {
    ctx.settingsStore.getState().setAlertEnabled('alarm', false);
    alarms.push(alarm('x', '07:30', { label: '' }), alarm('y', '07:30', { label: 'Gym' }));
    const stop = startAlarmTask(ctx, source);
    await vi.advanceTimersByTimeAsync(2000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(ctx.offered).toEqual([]);
    expect(ctx.bridge.argsOf('show_notification')).toEqual([
      { title: 'Alarm', body: '07:30' },
      { title: 'Gym', body: '07:30' },
    ]);
    stop();
  });

  it('snoozes for nine minutes, also from the settings window sample, and rings for real', async () => {
    const stop = startAlarmTask(ctx, source);
    const sample = buildSample('alarm', Date.now(), 0);
    ctx.actions.run('alarm', 'snooze', sample);
    ctx.actions.run('alarm', 'stop', sample);
    await vi.advanceTimersByTimeAsync(SNOOZE_MS - 1);
    expect(ctx.offered).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const snoozed = ctx.shown() as AppAlert[];
    expect(snoozed).toHaveLength(1);
    expect(snoozed[0]).toMatchObject({ kind: 'alarm', hero: '7:38', sub: 'Wake up', source: `snooze-${sample.id}` });
    expect(snoozed[0]!.preview).toBeUndefined();
    stop();
    await settle();
  });

  it('cancels pending snoozes and its callback when it stops', async () => {
    const stop = startAlarmTask(ctx, source);
    ctx.actions.run('alarm', 'snooze', buildSample('alarm', Date.now(), 0));
    stop();
    ctx.actions.run('alarm', 'snooze', buildSample('alarm', Date.now(), 1));
    await vi.advanceTimersByTimeAsync(SNOOZE_MS * 2);
    expect(ctx.offered).toEqual([]);
  });
});
