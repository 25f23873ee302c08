// The alarms: the earliest as the headline with its countdown, then every other one, each with
// its switch and delete button, and the form that adds one.
import { Plus, X } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useState } from 'react';

import { fadeRise, springBouncy, ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { useAlarmStore, type Alarm } from '../../stores/alarms';
import { Card } from '../Card';
import { alarmTime12, countdownText, sortedAlarms, untilNextMinute } from './alarm';

export const ALARM_ACCENT = '#FF9500';
const FORM_START = '07:30';

/** The time of day, moved on at each full minute, when the countdowns change. */
function useMinuteClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setTimeout(() => setNow(new Date()), untilNextMinute(now));
    return () => clearTimeout(timer);
  }, [now]);
  return now;
}

function Switch({ on, label, onToggle }: { on: boolean; label: string; onToggle(): void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className="relative shrink-0 border-0 p-0"
      style={{
        width: 36,
        height: 20,
        borderRadius: 10,
        background: on ? ALARM_ACCENT : 'rgba(255,255,255,0.12)',
        transition: 'background 0.2s',
      }}
      onClick={onToggle}
    >
      <m.span
        className="absolute bg-white"
        style={{ top: 2, left: 2, width: 16, height: 16, borderRadius: 8 }}
        initial={false}
        animate={{ x: on ? 16 : 0 }}
        transition={springBouncy}
      />
    </button>
  );
}

function Controls({ alarm }: { alarm: Alarm }) {
  const { toggleAlarm, deleteAlarm } = useAlarmStore.getState();
  const name = `${alarm.label} at ${alarmTime12(alarm.time)}`;
  return (
    <>
      <Switch on={alarm.enabled} label={name} onToggle={() => toggleAlarm(alarm.id)} />
      <button
        type="button"
        aria-label={`Delete ${name}`}
        className="flex shrink-0 items-center justify-center border-0 bg-transparent p-0"
        style={{ width: 16, height: 16, color: ThemeColors.t2 }}
        onClick={() => deleteAlarm(alarm.id)}
      >
        <X size={11} />
      </button>
    </>
  );
}

function Headline({ alarm, now }: { alarm: Alarm; now: Date }) {
  return (
    <div data-headline className="flex flex-col" style={{ gap: 4 }}>
      <div className="flex items-center" style={{ gap: 8, opacity: alarm.enabled ? 1 : 0.5 }}>
        <span style={{ fontFamily: ThemeFonts.mono, fontSize: 30, fontWeight: 700, lineHeight: 1, whiteSpace: 'nowrap' }}>
          {alarmTime12(alarm.time)}
        </span>
      </div>
      <div className="flex items-center" style={{ gap: 6 }}>
        <span
          data-countdown
          className="shrink-0"
          style={{
            fontSize: ThemeTextSizes.xs,
            fontWeight: 600,
            color: ALARM_ACCENT,
            background: 'rgba(255,149,0,0.14)',
            borderRadius: 100,
            padding: '1px 7px',
            whiteSpace: 'nowrap',
            opacity: alarm.enabled ? 1 : 0.5,
          }}
        >
          {countdownText(alarm.time, now)}
        </span>
        <span className="min-w-0 flex-1 truncate" style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}>
          {alarm.label}
        </span>
        <Controls alarm={alarm} />
      </div>
    </div>
  );
}

function Row({ alarm }: { alarm: Alarm }) {
  return (
    <li className="flex items-center" style={{ gap: 8, minHeight: 24, opacity: alarm.enabled ? 1 : 0.5 }}>
      <span style={{ fontFamily: ThemeFonts.mono, fontSize: ThemeTextSizes.md, width: 58, whiteSpace: 'nowrap' }}>
        {alarmTime12(alarm.time)}
      </span>
      <span className="min-w-0 flex-1 truncate" style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}>
        {alarm.label}
      </span>
      <Controls alarm={alarm} />
    </li>
  );
}

const field = {
  height: 24,
  borderRadius: 6,
  border: `1px solid ${ThemeColors.border}`,
  background: 'rgba(255,255,255,0.05)',
  color: ThemeColors.t0,
  fontSize: ThemeTextSizes.sm,
  padding: '0 6px',
  minWidth: 0,
} as const;

function NewAlarmForm({ onDone }: { onDone(): void }) {
  const [time, setTime] = useState(FORM_START);
  const [label, setLabel] = useState('');
  const add = () => {
    if (!time) return;
    useAlarmStore.getState().addAlarm({ time, label, enabled: true, days: [] });
    setTime(FORM_START);
    setLabel('');
    onDone();
  };
  return (
    <m.div
      data-form
      className="absolute flex items-center"
      style={{ left: 10, right: 10, bottom: 30, gap: 6, padding: 6, borderRadius: 10, background: ThemeColors.bg2 }}
      variants={fadeRise}
      initial="initial"
      animate="animate"
      exit="exit"
    >
      <input type="time" aria-label="Time" value={time} onChange={(e) => setTime(e.target.value)} style={{ ...field, width: 84 }} />
      <input
        type="text"
        aria-label="Label"
        placeholder="Label"
        value={label}
        onChange={(e) => setLabel(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') add();
        }}
        style={{ ...field, flex: 1 }}
      />
      <button
        type="button"
        className="border-0"
        style={{ ...field, background: ALARM_ACCENT, color: '#000', fontWeight: 600, border: 0 }}
        onClick={add}
      >
        Add
      </button>
    </m.div>
  );
}

export default function AlarmWidget() {
  const alarms = useAlarmStore((s) => s.alarms);
  const now = useMinuteClock();
  const [formOpen, setFormOpen] = useState(false);
  const [headline, ...rest] = sortedAlarms(alarms);

  return (
    <Card widget="alarm" style={{ gap: 6 }}>
      {headline ? (
        <>
          <Headline alarm={headline} now={now} />
          <ul className="m-0 flex min-h-0 flex-1 list-none flex-col overflow-y-auto p-0" style={{ gap: 2 }}>
            {rest.map((alarm) => (
              <Row key={alarm.id} alarm={alarm} />
            ))}
          </ul>
        </>
      ) : (
        <div className="flex flex-1 items-center justify-center" style={{ fontSize: ThemeTextSizes.md, color: ThemeColors.t2 }}>
          No alarms set
        </div>
      )}
      <button
        type="button"
        aria-expanded={formOpen}
        className="flex items-center self-start border-0 bg-transparent p-0"
        style={{ gap: 4, fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}
        onClick={() => setFormOpen((open) => !open)}
      >
        <Plus size={11} />
        New alarm
      </button>
      <AnimatePresence>{formOpen && <NewAlarmForm onDone={() => setFormOpen(false)} />}</AnimatePresence>
    </Card>
  );
}
