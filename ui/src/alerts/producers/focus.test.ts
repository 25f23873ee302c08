import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { removeFakeBridge } from '../../bridge/fake';
import { createPomodoroStore } from '../../stores/focusTimer';
import { testContext, type TestContext } from '../testContext';
import type { AppAlert } from '../types';
import { startFocusTimerTask } from './focus';

let ctx: TestContext;
let timer: ReturnType<typeof createPomodoroStore>;
let stop: () => void;
beforeEach(() => {
  localStorage.clear();
  ctx = testContext();
  timer = createPomodoroStore({ isOwner: () => false, now: () => 7 });
  stop = startFocusTimerTask(ctx, timer);
});
afterEach(() => {
  stop();
  removeFakeBridge();
});

const runOut = () => {
  timer.setState({ isRunning: true, secondsLeft: 1 });
  timer.getState().tick();
};
const shown = () => (ctx.offered as AppAlert[]).map((a) => [a.label, a.hero, a.sub]);

describe('focus timer alerts', () => {
  it('announces each phase that ran out', () => {
    runOut();
    timer.setState({ sessionCount: 3, mode: 'work' });
    runOut();
    runOut();
    expect(shown()).toEqual([
      ['Focus done', '25:00', 'Take a short break'],
      ['Focus done', '25:00', 'Long break time — step away'],
      ['Break over', '15:00', 'Time to focus'],
    ]);
    expect(ctx.offered[0]).toMatchObject({ kind: 'pomodoro', heroKind: 'number', accent: '#FF6B6B', glyph: { kind: 'timer' }, ttl: 8000 });
  });

  it('stays quiet for a pause or a skip near the end, and for a tab pick', () => {
    timer.setState({ isRunning: true, secondsLeft: 2 });
    timer.getState().pause();
    timer.setState({ isRunning: true, secondsLeft: 1 });
    timer.getState().skip();
    timer.setState({ isRunning: true, secondsLeft: 1 });
    timer.getState().selectMode('longBreak');
    expect(ctx.offered).toEqual([]);
  });

  it('shows the length of the break that ran out, even one picked by hand', () => {
    timer.getState().selectMode('longBreak');
    runOut();
    expect(shown()).toEqual([['Break over', '15:00', 'Time to focus']]);
  });
});
