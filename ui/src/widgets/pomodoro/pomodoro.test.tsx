import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { DEFAULT_POMODORO, usePomodoroStore } from '../../stores/focusTimer';
import { claimLintelStores } from '../../stores/lintelOwned';
import { button, click, mount, settle, unmountAll } from '../../testing';
import { clockText, phaseShare } from './phases';
import PomodoroWidget from './PomodoroWidget';

beforeEach(() => {
  claimLintelStores();
  usePomodoroStore.setState({ ...DEFAULT_POMODORO, phaseEnd: null });
});
afterEach(unmountAll);

describe('the focus timer widget', () => {
  it('a tab picks its phase at full length, stopped, the count kept', async () => {
    usePomodoroStore.setState({ isRunning: true, secondsLeft: 600, sessionCount: 2 });
    const m = await mount(<PomodoroWidget />);
    expect(m.text('[data-time]')).toBe('10:00');
    await click(button(m.host, 'Long'));
    expect(usePomodoroStore.getState()).toMatchObject({ mode: 'longBreak', secondsLeft: 900, isRunning: false, sessionCount: 2 });
    expect(m.text('[data-time]')).toBe('15:00');
    expect(m.host.textContent).toContain('Long Break');
  });

  it.each([
    [0, 0],
    [3, 3],
    [4, 0],
    [9, 1],
  ])('after %i completed work phases, %i of the four dots are filled', async (sessionCount, filled) => {
    usePomodoroStore.setState({ sessionCount });
    const m = await mount(<PomodoroWidget />);
    expect(m.all('[data-dot="filled"]')).toHaveLength(filled);
    expect(m.all('[data-dot]')).toHaveLength(4);
  });

  it('starts, pauses, skips and resets through its buttons', async () => {
    const m = await mount(<PomodoroWidget />);
    await click(button(m.host, 'Start'));
    expect(usePomodoroStore.getState().isRunning).toBe(true);
    await click(button(m.host, 'Pause'));
    expect(usePomodoroStore.getState().isRunning).toBe(false);
    await click(button(m.host, 'Skip'));
    expect(usePomodoroStore.getState()).toMatchObject({ mode: 'break', sessionCount: 1 });
    await settle(() => usePomodoroStore.setState({ secondsLeft: 12 }));
    await click(button(m.host, 'Reset'));
    expect(m.text('[data-time]')).toBe('05:00');
  });

  it('draws the share left of the phase, none for a phase without length', () => {
    expect(phaseShare({ ...DEFAULT_POMODORO, secondsLeft: 375 })).toBe(0.25);
    expect(phaseShare({ ...DEFAULT_POMODORO, mode: 'break', breakDuration: 0, secondsLeft: 5 })).toBe(0);
    expect(clockText(1500)).toBe('25:00');
    expect(clockText(59)).toBe('00:59');
  });
});
