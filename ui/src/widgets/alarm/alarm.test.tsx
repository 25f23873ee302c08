import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useAlarmStore } from '../../stores/alarms';
import { claimLintelStores } from '../../stores/lintelOwned';
import { button, click, mount, settle, unmountAll } from '../../testing';
import { alarmTime12, countdownText } from './alarm';
import AlarmWidget from './AlarmWidget';

describe('alarm times', () => {
  it.each([
    ['00:05', '12:05 AM'],
    ['07:30', '7:30 AM'],
    ['12:00', '12:00 PM'],
    ['23:00', '11:00 PM'],
  ])('%s reads %s', (time, text) => expect(alarmTime12(time)).toBe(text));

  it.each([
    ['07:00', 'In 23h 59m'],
    ['07:59', 'In 58m'],
    ['08:01', 'In 1h 0m'],
    ['07:01', 'In 0m'],
  ])('seen at 07:00:20, %s is %s away', (time, text) => {
    expect(countdownText(time, new Date(2026, 11, 19, 7, 0, 20))).toBe(text);
  });

  it('counts to tomorrow on the calendar across a clock change', () => {
    vi.stubEnv('TZ', 'Europe/Berlin');
    try {
      // The night to 31 March 2024 is an hour short: 07:00 comes 21 hours after 09:00, not 22
      // (nor 23, as 24 hours after today's 07:00 would make it).
      expect(countdownText('07:00', new Date(2024, 2, 30, 9, 0, 0))).toBe('In 21h 0m');
    } finally {
      vi.unstubAllEnvs();
    }
  });
});

describe('the alarm widget', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(new Date(2026, 11, 19, 7, 0, 20));
    claimLintelStores();
    useAlarmStore.setState({ alarms: [] });
  });
  afterEach(async () => {
    await unmountAll();
    vi.useRealTimers();
  });

  const add = (time: string, label: string, enabled = true) =>
    useAlarmStore.getState().addAlarm({ time, label, enabled, days: [] });

  it('heads with the earliest and lists every other one, each with its switch and delete', async () => {
    for (const [time, label] of [['23:00', 'Late'], ['06:15', 'Run'], ['07:30', 'Bus'], ['12:00', 'Lunch']] as const) add(time, label);
    const m = await mount(<AlarmWidget />);
    expect(m.text('[data-headline]')).toContain('6:15 AM');
    expect(m.all('li').map((li) => li.textContent)).toEqual(['7:30 AMBus', '12:00 PMLunch', '11:00 PMLate']);
    expect(m.all('[role="switch"]')).toHaveLength(4);

    await click(button(m.host, 'Run at 6:15 AM'));
    expect(useAlarmStore.getState().alarms.find((a) => a.label === 'Run')?.enabled).toBe(false);
    await click(button(m.host, 'Delete Run at 6:15 AM'));
    expect(m.text('[data-headline]')).toContain('7:30 AM');
    expect(useAlarmStore.getState().alarms).toHaveLength(3);
  });

  it('moves the countdown on as the minutes pass', async () => {
    add('07:30', 'Bus');
    const m = await mount(<AlarmWidget />);
    expect(m.text('[data-countdown]')).toBe('In 29m');
    await settle(() => vi.advanceTimersByTime(39_990));
    expect(m.text('[data-countdown]')).toBe('In 29m');
    // 07:01, just begun.
    await settle(() => vi.advanceTimersByTime(20));
    expect(m.text('[data-countdown]')).toBe('In 28m');
    await settle(() => vi.advanceTimersByTime(60_000));
    expect(m.text('[data-countdown]')).toBe('In 27m');
  });

  it('adds from its form: "Alarm" for an empty label, Enter as Add, the form back to 07:30', async () => {
    const m = await mount(<AlarmWidget />);
    expect(m.host.textContent).toContain('No alarms set');
    await click(button(m.host, 'New alarm'));
    const label = m.host.querySelector<HTMLInputElement>('input[placeholder="Label"]')!;
    expect(m.host.querySelector<HTMLInputElement>('input[type="time"]')!.value).toBe('07:30');
    await settle(() => label.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(useAlarmStore.getState().alarms).toMatchObject([{ time: '07:30', label: 'Alarm', enabled: true, days: [] }]);
    await settle(() => vi.advanceTimersByTime(500));
    expect(m.host.querySelector('[data-form]')).toBeNull();
  });
});
