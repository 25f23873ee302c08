// The end of a focus period or a break, when the countdown ran out (never a pause or a skip).
import { durationOf, type PhaseEnd, type PomodoroState } from '../../stores/focusTimer';
import type { AppAlert } from '../types';
import { pad2 } from '../time';
import type { Stop, TaskContext } from './context';

const clock = (seconds: number) => `${Math.floor(seconds / 60)}:${pad2(seconds % 60)}`;

export function focusAlert(end: PhaseEnd, timer: PomodoroState, now: number): AppAlert | null {
  if (!end.natural) return null;
  const common = {
    type: 'alert',
    kind: 'pomodoro',
    heroKind: 'number',
    accent: '#FF6B6B',
    glyph: { kind: 'timer' },
    ttl: 8_000,
  } as const;
  if (end.to !== 'work') {
    return {
      ...common,
      id: `pomo-break-${now}`,
      label: 'Focus done',
      hero: clock(timer.workDuration),
      sub: end.to === 'longBreak' ? 'Long break time — step away' : 'Take a short break',
    };
  }
  return {
    ...common,
    id: `pomo-work-${now}`,
    label: 'Break over',
    // The break that just ran out.
    hero: clock(durationOf(timer, end.from)),
    sub: 'Time to focus',
  };
}

export interface FocusTimerSource {
  subscribe(listener: (state: PomodoroState, previous: PomodoroState) => void): () => void;
}

export function startFocusTimerTask(ctx: TaskContext, timer: FocusTimerSource): Stop {
  return timer.subscribe((state, previous) => {
    if (!state.phaseEnd || state.phaseEnd === previous.phaseEnd) return;
    const alert = focusAlert(state.phaseEnd, state, ctx.now());
    if (alert) ctx.enqueue(alert);
  });
}
