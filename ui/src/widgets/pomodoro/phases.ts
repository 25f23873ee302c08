// The focus timer's three phases as every view names and colours them.
import { durationOf, type FocusMode, type PomodoroData } from '../../stores/focusTimer';

export interface PhaseLook {
  tab: string;
  label: string;
  /** The collapsed row's caption. */
  caption: string;
  colour: string;
}

export const PHASES: Record<FocusMode, PhaseLook> = {
  work: { tab: 'Focus', label: 'Focus', caption: 'FOCUS', colour: '#FF6B6B' },
  break: { tab: 'Break', label: 'Short Break', caption: 'BREAK', colour: '#30D158' },
  longBreak: { tab: 'Long', label: 'Long Break', caption: 'LONG', colour: '#0A84FF' },
};

export const PHASE_ORDER: readonly FocusMode[] = ['work', 'break', 'longBreak'];

/** The share of the phase still to run: 0 when the phase has no length. */
export function phaseShare(state: PomodoroData): number {
  const length = durationOf(state, state.mode);
  return length > 0 ? Math.min(1, Math.max(0, state.secondsLeft / length)) : 0;
}

const two = (n: number) => String(n).padStart(2, '0');

/** "25:00". */
export function clockText(secondsLeft: number): string {
  const s = Math.max(0, Math.floor(secondsLeft));
  return `${two(Math.floor(s / 60))}:${two(s % 60)}`;
}
