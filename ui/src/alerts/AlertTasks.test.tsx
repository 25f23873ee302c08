import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { mount } from '../testing';
import { AlertTasks } from './AlertTasks';

const tasks = vi.hoisted(() => ({ stop: vi.fn(), start: vi.fn() }));
vi.mock('./lintelTasks', () => ({ LINTEL_TASKS: [] }));
vi.mock('./tasks', () => ({ startLintelTasks: tasks.start }));

describe('the lintel page background tasks', () => {
  let frames: FrameRequestCallback[];

  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    tasks.start.mockReset().mockReturnValue(tasks.stop);
    tasks.stop.mockReset();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const settle = () => vi.advanceTimersByTimeAsync(0);

  it('start once the first frame is drawn, and stop with the page', async () => {
    const page = await mount(<AlertTasks homeHovered={() => false} />);
    await settle();
    expect(tasks.start).not.toHaveBeenCalled();

    frames.forEach((frame) => frame(0));
    await settle();
    await vi.waitFor(() => expect(tasks.start).toHaveBeenCalledTimes(1));

    await vi.advanceTimersByTimeAsync(1000);
    expect(tasks.start).toHaveBeenCalledTimes(1);
    await page.unmount();
    expect(tasks.stop).toHaveBeenCalledTimes(1);
  });

  it('start on a hidden page too, which draws no frames', async () => {
    await mount(<AlertTasks homeHovered={() => false} />);
    await vi.advanceTimersByTimeAsync(499);
    expect(tasks.start).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(tasks.start).toHaveBeenCalledTimes(1));
  });

  it('never start when the page goes before its first frame', async () => {
    const page = await mount(<AlertTasks homeHovered={() => false} />);
    await page.unmount();
    frames.forEach((frame) => frame(0));
    await vi.advanceTimersByTimeAsync(1000);
    expect(tasks.start).not.toHaveBeenCalled();
  });
});
