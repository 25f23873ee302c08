// The calendar: a month grid on the left, the chosen day's events and reminders on the right,
// and a quick form that sets a reminder on that day.
import { Plus, X } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { useStore } from 'zustand';

import { call } from '../../bridge';
import { isJoinable, type CalendarEvent } from '../../calendar/model';
import { useCalendarStore } from '../../calendar/store';
import { registerCalendarWidget } from '../../calendar/visibility';
import { ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { MONTH_SHORT } from '../../shared/timeText';
import { useReminderStore, type Reminder } from '../../stores/reminders';
import { Card } from '../Card';
import { useRepeatingTimer } from '../useRepeatingTimer';
import {
  REMINDER_COLOUR, WEEKDAY_INITIALS, busyDays, countText, dayItems, dayLabel, eventColour, isPastDay,
  monthCells, monthOf, presetTime, reminderInstant, reminderTime, stepMonth, timeLine, todayKey, type Month,
} from './calendar';

const TODAY_RED = '#E53E3E';
const DOT_BLUE = '#3B82F6';
const JOIN_BLUE = '#0A84FF';

const iconButton: CSSProperties = {
  display: 'flex', alignItems: 'center', justifyContent: 'center', border: 0, padding: 0, cursor: 'pointer',
};

function MonthGrid({ month, setMonth, now, onPick }: { month: Month; setMonth(m: Month): void; now: number; onPick(day: string): void }) {
  const selected = useStore(useCalendarStore, (s) => s.selectedDate);
  const events = useStore(useCalendarStore, (s) => s.events);
  const reminders = useStore(useReminderStore, (s) => s.reminders);
  const busy = busyDays(events, reminders);
  const today = todayKey(now);
  const arrow = (label: string, text: string, n: number) => (
    <button type="button" aria-label={label} style={{ ...iconButton, background: 'transparent', color: ThemeColors.t1, width: 16, fontSize: 14 }}
      onClick={() => setMonth(stepMonth(month, n))}>
      {text}
    </button>
  );
  return (
    <div data-month className="flex shrink-0 flex-col" style={{ width: 108, gap: 2 }}>
      <div className="flex items-center justify-between">
        {arrow('Previous month', '‹', -1)}
        <div className="flex flex-col items-center" style={{ lineHeight: 1 }}>
          <span data-month-name style={{ fontFamily: ThemeFonts.display, fontSize: 15, letterSpacing: '0.06em' }}>
            {MONTH_SHORT[month.mo - 1]!.toUpperCase()}
          </span>
          <span style={{ fontSize: ThemeTextSizes.label, color: ThemeColors.t2 }}>{month.y}</span>
        </div>
        {arrow('Next month', '›', 1)}
      </div>
      <div className="grid" style={{ gridTemplateColumns: 'repeat(7, 1fr)', rowGap: 1 }}>
        {WEEKDAY_INITIALS.map((d, i) => (
          <span key={i} className="text-center" style={{ fontSize: ThemeTextSizes.label, color: ThemeColors.t2 }}>{d}</span>
        ))}
        {monthCells(month).map((day, i) => {
          if (!day) return <span key={i} />;
          const isToday = day === today;
          const isSelected = day === selected && !isToday;
          return (
            <button key={day} type="button" data-day={day} aria-label={day} aria-pressed={day === selected}
              onClick={() => onPick(day)}
              style={{ ...iconButton, flexDirection: 'column', background: 'transparent', height: 17, gap: 1, minWidth: 0 }}>
              <span style={{
                display: 'flex', alignItems: 'center', justifyContent: 'center', width: 13, height: 13, borderRadius: 7,
                fontSize: 8, fontFamily: ThemeFonts.mono,
                background: isToday ? TODAY_RED : isSelected ? 'rgba(255,255,255,0.16)' : 'transparent',
                color: isToday ? '#fff' : ThemeColors.t0, fontWeight: isToday ? 700 : 400,
                opacity: isPastDay(day, now) && !isSelected ? 0.4 : 1,
              }}>
                {Number(day.slice(8))}
              </span>
              <span data-dot={busy.has(day) || undefined} style={{
                width: 3, height: 3, borderRadius: 2,
                background: busy.has(day) ? (isToday ? 'rgba(255,255,255,0.7)' : DOT_BLUE) : 'transparent',
              }} />
            </button>
          );
        })}
      </div>
    </div>
  );
}

function Badge({ event }: { event: CalendarEvent }) {
  const badge =
    event.rsvp === 'needsAction' ? { text: 'Invited', color: '#FF9F0A', background: 'rgba(255,159,10,0.16)' }
      : event.rsvp === 'tentative' ? { text: 'Maybe', color: ThemeColors.t1, background: 'rgba(255,255,255,0.10)' }
        : null;
  if (!badge) return null;
  return (
    <span data-badge style={{ flexShrink: 0, fontSize: 7, fontWeight: 600, padding: '0 4px', borderRadius: 5, color: badge.color, background: badge.background }}>
      {badge.text}
    </span>
  );
}

function Row({ colour, title, time, badge, action, dim }: {
  colour: string; title: string; time: string; badge?: ReactNode; action?: ReactNode; dim?: boolean;
}) {
  return (
    <li className="flex" style={{ gap: 5 }}>
      <span style={{ width: 3, borderRadius: 2, background: colour, flexShrink: 0 }} />
      <div className="flex min-w-0 flex-1 flex-col" style={{ gap: 1 }}>
        <div className="flex min-w-0 items-center" style={{ gap: 4, opacity: dim ? 0.5 : 1 }}>
          <span data-title className="min-w-0 flex-1 truncate" style={{ fontSize: ThemeTextSizes.sm, textDecoration: dim ? 'line-through' : undefined }}>
            {title}
          </span>
          {badge}
        </div>
        <div className="flex min-w-0 items-center" style={{ gap: 4 }}>
          <span data-time className="min-w-0 flex-1 truncate" style={{ fontSize: ThemeTextSizes.label, color: ThemeColors.t1 }}>{time}</span>
          {action}
        </div>
      </div>
    </li>
  );
}

function DayList({ now }: { now: number }) {
  const day = useStore(useCalendarStore, (s) => s.selectedDate);
  const events = useStore(useCalendarStore, (s) => s.events);
  const sources = useStore(useCalendarStore, (s) => s.sources);
  const reminders = useStore(useReminderStore, (s) => s.reminders);
  const items = dayItems(day, events, reminders);
  if (!items.length) {
    return <p className="m-0" style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t2, paddingTop: 8 }}>Nothing scheduled</p>;
  }
  return (
    <ul data-items className="m-0 flex list-none flex-col overflow-y-auto p-0" style={{ gap: 4 }}>
      {items.map((item) =>
        item.kind === 'event' ? (
          <Row key={item.event.id} colour={eventColour(item.event, sources)} title={item.event.title}
            time={timeLine(item.event)} dim={item.event.rsvp === 'declined'} badge={<Badge event={item.event} />}
            action={isJoinable(item.event, now) && (
              <button type="button" data-join
                style={{ ...iconButton, background: JOIN_BLUE, color: '#fff', borderRadius: 6, fontSize: ThemeTextSizes.label, fontWeight: 600, padding: '1px 6px' }}
                onClick={() => void call('gcal_open_meeting', { url: item.event.meetUrl! }).catch(() => {})}>
                Join
              </button>
            )} />
        ) : (
          <Row key={item.reminder.id} colour={REMINDER_COLOUR} title={item.reminder.text} time={reminderTime(item.reminder)} />
        ),
      )}
    </ul>
  );
}

function ReminderForm({ day, now, onClose }: { day: string; now: number; onClose(): void }) {
  const [text, setText] = useState('');
  const [time, setTime] = useState(() => presetTime(day, now));
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const blank = text.trim() === '';
  const save = () => {
    const at = reminderInstant(day, time);
    if (blank || at === null) return;
    const reminderText = text.trim();
    if (useReminderStore.getState().addReminder(reminderText, new Date(at).toISOString()) !== null) {
      void call('show_notification', { title: 'Reminder set', body: reminderText }).catch(() => {});
    }
    onClose();
  };
  const field: CSSProperties = {
    background: 'rgba(255,255,255,0.06)', border: `1px solid ${ThemeColors.border}`, borderRadius: 6,
    color: ThemeColors.t0, fontSize: ThemeTextSizes.sm, padding: '3px 5px', outline: 'none', minWidth: 0,
  };
  return (
    <div data-reminder-form className="flex flex-col" style={{ gap: 6 }}>
      <div className="flex items-center justify-between">
        <span className="truncate" style={{ fontSize: ThemeTextSizes.sm, fontWeight: 600 }}>Add for {dayLabel(day, now)}</span>
        <button type="button" aria-label="Close" onClick={onClose} style={{ ...iconButton, background: 'transparent', color: ThemeColors.t1 }}>
          <X size={12} />
        </button>
      </div>
      <input ref={input} type="text" value={text} placeholder="What do you need to remember?" style={{ ...field, width: '100%', boxSizing: 'border-box' }}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') save();
          else if (e.key === 'Escape') onClose();
        }} />
      <div className="flex items-center" style={{ gap: 4 }}>
        <input type="time" aria-label="Time" className="[&::-webkit-calendar-picker-indicator]:hidden" value={time} onChange={(e) => setTime(e.target.value)} style={{ ...field, flex: 1, padding: '3px 2px', fontSize: ThemeTextSizes.xs, colorScheme: 'dark' }} />
        <button type="button" disabled={blank} onClick={save}
          style={{ ...iconButton, flexShrink: 0, borderRadius: 6, padding: '4px 6px', fontSize: ThemeTextSizes.xs, fontWeight: 600,
            background: blank ? 'rgba(255,255,255,0.08)' : JOIN_BLUE, color: blank ? ThemeColors.t2 : '#fff' }}>
          Save
        </button>
      </div>
    </div>
  );
}

export default function CalendarWidget() {
  const [now, setNow] = useState(() => Date.now());
  useRepeatingTimer(() => setNow(Date.now()), 30_000);
  useEffect(() => registerCalendarWidget(), []);
  const selected = useStore(useCalendarStore, (s) => s.selectedDate);
  const events = useStore(useCalendarStore, (s) => s.events);
  const reminders = useStore(useReminderStore, (s) => s.reminders);
  const [month, setMonth] = useState(() => monthOf(todayKey(now)));
  const [adding, setAdding] = useState(false);
  const pick = (day: string) => {
    useCalendarStore.getState().setSelectedDate(day);
    setAdding(false);
    setMonth(monthOf(day));
  };
  const count = dayItems(selected, events, reminders as Reminder[]).length;
  return (
    <Card widget="calendar" style={{ background: '#000', flexDirection: 'row', gap: 7, padding: 10 }}>
      <MonthGrid month={month} setMonth={setMonth} now={now} onPick={pick} />
      <div style={{ width: 1, alignSelf: 'stretch', background: ThemeColors.border }} />
      <div data-day-panel className="flex min-w-0 flex-1 flex-col" style={{ gap: 6 }}>
        {adding ? (
          <ReminderForm key={selected} day={selected} now={now} onClose={() => setAdding(false)} />
        ) : (
          <>
            <div className="flex items-start justify-between" style={{ gap: 4 }}>
              <div className="flex min-w-0 flex-col">
                <span data-day-label style={{ fontSize: ThemeTextSizes.md, fontWeight: 600 }}>{dayLabel(selected, now)}</span>
                <span data-count style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t1, whiteSpace: 'nowrap' }}>{countText(count)}</span>
              </div>
              <button type="button" aria-label="Add a reminder" onClick={() => setAdding(true)}
                style={{ ...iconButton, flexShrink: 0, width: 18, height: 18, borderRadius: 9, background: 'rgba(255,255,255,0.10)', color: ThemeColors.t0 }}>
                <Plus size={12} />
              </button>
            </div>
            <DayList now={now} />
          </>
        )}
      </div>
    </Card>
  );
}
