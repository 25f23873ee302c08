import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import type { CalendarEvent } from '../../calendar/model';
import { useCalendarStore } from '../../calendar/store';
import { calendarWidgetShown } from '../../calendar/visibility';
import { claimLintelStores } from '../../stores/lintelOwned';
import { useReminderStore } from '../../stores/reminders';
import { button, click, mount, settle, unmountAll } from '../../testing';
import { countText, dayLabel, monthCells, presetTime } from './calendar';
import CalendarWidget from './CalendarWidget';

const at = (...p: [number, number, number, number?, number?]) => new Date(p[0], p[1] - 1, p[2], p[3] ?? 0, p[4] ?? 0).getTime();

describe('the calendar texts', () => {
  const now = at(2025, 3, 3, 10);
  it.each([
    ['2025-03-03', 'Today'],
    ['2025-03-04', 'Tomorrow'],
    ['2025-03-02', 'Yesterday'],
    ['2025-03-07', 'Fri, Mar 7'],
  ])('%s is %s', (day, label) => expect(dayLabel(day, now)).toBe(label));

  it.each([[0, 'No events'], [1, '1 event'], [2, '2 events']])('%i reads %s', (n, text) => expect(countText(n)).toBe(text));

  it('lays out a month from its first weekday, Sunday first, in whole weeks', () => {
    const cells = monthCells({ y: 2025, mo: 3 });
    expect([cells.length, cells.indexOf('2025-03-01'), cells.at(-1)]).toEqual([42, 6, null]);
  });

  it.each([
    ['today, in the morning: the next full hour', '2025-03-03', at(2025, 3, 3, 10, 20), '11:00'],
    ['today after 23:00: the last minute, never the past midnight', '2025-03-03', at(2025, 3, 3, 23, 10), '23:59'],
    ['a later day: the next full hour', '2025-03-05', at(2025, 3, 3, 23, 10), '00:00'],
  ])('the form presets %s', (_, day, now, time) => expect(presetTime(day, now)).toBe(time));
});

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  return settle(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('the calendar widget', () => {
  let bridge: FakeBridge;
  const meeting: CalendarEvent = {
    id: 'g1', title: 'Design review', start: '2025-03-03T10:05:00', end: '2025-03-03T11:00:00', allDay: false,
    sourceId: 'google:p', source: 'google', meetUrl: 'https://meet.example/abc', rsvp: 'needsAction',
  };
  const events: CalendarEvent[] = [
    { id: 'a', title: 'Holiday', start: '2025-03-03T00:00:00', end: '2025-03-04T00:00:00', allDay: true, sourceId: 'feed-1' },
    meeting,
    { id: 'c', title: 'Lunch', start: '2025-03-03T12:00:00', end: '2025-03-03T13:00:00', allDay: false, sourceId: 'google:p', source: 'google', rsvp: 'tentative' },
    { id: 'd', title: 'Skipped', start: '2025-03-03T15:00:00', end: '2025-03-03T16:00:00', allDay: false, sourceId: 'google:p', source: 'google', rsvp: 'declined' },
  ];

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(new Date(2025, 2, 3, 9, 40));
    claimLintelStores();
    bridge = installFakeBridge().reply('gcal_open_meeting', null).reply('show_notification', null);
    useReminderStore.setState({ reminders: [] });
    useCalendarStore.setState({
      selectedDate: '2025-03-03',
      events: { '2025-03-03': events },
      sources: [{ id: 'feed-1', name: 'Work', url: 'https://w.example/w.ics', color: '#22CC88', enabled: true }],
    });
  });
  afterEach(async () => {
    await unmountAll();
    removeFakeBridge();
    vi.useRealTimers();
  });

  const rows = (m: Awaited<ReturnType<typeof mount>>) =>
    m.all('[data-items] li').map((li) => li.textContent);

  it("lists the day's events with their times and badges, and offers Join from 15 minutes before", async () => {
    const m = await mount(<CalendarWidget />);
    expect(calendarWidgetShown()).toBe(true);
    expect([m.text('[data-day-label]'), m.text('[data-count]')]).toEqual(['Today', '4 events']);
    expect(rows(m)).toEqual([
      'HolidayAll day',
      'Design reviewInvited10:05 AM – 11:00 AM',
      'LunchMaybe12:00 PM – 1:00 PM',
      'Skipped3:00 PM – 4:00 PM',
    ]);
    expect(m.all('[data-join]')).toHaveLength(0);
    await settle(() => vi.advanceTimersByTimeAsync(10 * 60_000));
    await click(m.host.querySelector('[data-join]'));
    expect(bridge.argsOf('gcal_open_meeting')).toEqual([{ url: 'https://meet.example/abc' }]);
    await m.unmount();
    expect(calendarWidgetShown()).toBe(false);
  });

  it('selects a clicked day, marks busy days and says when nothing is scheduled', async () => {
    const m = await mount(<CalendarWidget />);
    expect(m.all('[data-dot]').map((d) => d.closest('[data-day]')!.getAttribute('data-day'))).toEqual(['2025-03-03']);
    await click(m.host.querySelector('[data-day="2025-03-04"]'));
    expect(useCalendarStore.getState().selectedDate).toBe('2025-03-04');
    expect([m.text('[data-day-label]'), m.text('[data-count]')]).toEqual(['Tomorrow', 'No events']);
    expect(m.host.textContent).toContain('Nothing scheduled');
    await click(button(m.host, 'Next month'));
    await click(button(m.host, 'Next month'));
    expect(m.text('[data-month-name]')).toBe('MAY');
  });

  it('sets a reminder on the chosen day as a UTC instant and lists it', async () => {
    const m = await mount(<CalendarWidget />);
    await click(button(m.host, 'Add a reminder'));
    expect(m.host.textContent).toContain('Add for Today');
    const [text, time] = m.all('[data-reminder-form] input') as HTMLInputElement[];
    expect(document.activeElement).toBe(text);
    expect(text!.placeholder).toBe('What do you need to remember?');
    expect(time!.value).toBe('10:00');
    expect(button(m.host, 'Save').disabled).toBe(true);
    await type(text!, '   ');
    expect(button(m.host, 'Save').disabled).toBe(true);
    await type(text!, ' Call the plumber ');
    await type(time!, '14:30');
    await click(button(m.host, 'Save'));
    expect(useReminderStore.getState().reminders).toMatchObject([
      { text: 'Call the plumber', datetime: new Date(2025, 2, 3, 14, 30).toISOString(), done: false },
    ]);
    expect(bridge.argsOf('show_notification')).toEqual([{ title: 'Reminder set', body: 'Call the plumber' }]);
    expect(m.all('[data-reminder-form]')).toHaveLength(0);
    expect(rows(m)).toContain('Call the plumber2:30 PM');
    expect(m.text('[data-count]')).toBe('5 events');
  });
});
