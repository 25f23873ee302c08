import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { Call } from '../bridge';
import { LevelControl, wheelDelta } from './levels';

interface Harness {
  control: LevelControl;
  calls: { cmd: string; args?: Record<string, unknown> }[];
  shown: string[];
  answers: Record<string, () => unknown>;
}

function harness(answers: Record<string, () => unknown> = {}): Harness {
  const calls: Harness['calls'] = [];
  const shown: string[] = [];
  const invoke = async (cmd: string, args?: Record<string, unknown>) => {
    calls.push({ cmd, args });
    const answer = answers[cmd];
    if (!answer) throw `Command ${cmd} not found`;
    return answer();
  };
  const control = new LevelControl(
    // Answers with whatever a test hands it, the wrong shapes included.
    invoke as Call,
    {
      showVolume: (level) => shown.push(`VOL ${level}`),
      showBrightness: (level) => shown.push(`BRI ${level}`),
    },
    globalThis,
  );
  return { control, calls, shown, answers };
}

const count = (h: Harness, cmd: string) => h.calls.filter((c) => c.cmd === cmd).length;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('polls', () => {
  it('shows the volume only when it changed by a point or more', async () => {
    let volume = 0.4;
    const h = harness({ get_audio_info: () => ({ volume }), get_brightness: () => 50 });
    h.control.start();
    await vi.advanceTimersByTimeAsync(500);
    expect(h.shown).toEqual([]);
    volume = 0.404;
    await vi.advanceTimersByTimeAsync(500);
    expect(h.shown).toEqual([]);
    volume = 0.7;
    await vi.advanceTimersByTimeAsync(500);
    expect(h.shown).toEqual(['VOL 70']);
    h.control.stop();
  });

  it('asks for the brightness 2 s after each reply and shows changes', async () => {
    let brightness = 60;
    const h = harness({ get_audio_info: () => ({ volume: 0.5 }), get_brightness: () => brightness });
    h.control.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(count(h, 'get_brightness')).toBe(1);
    brightness = 80.4;
    await vi.advanceTimersByTimeAsync(2000);
    expect(count(h, 'get_brightness')).toBe(2);
    expect(h.shown).toEqual(['BRI 80']);
    h.control.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(count(h, 'get_brightness')).toBe(2);
  });

  it.each([
    ['stops for good on "no brightness support"', 'no brightness support', 1],
    ['retries other failures after 2 s', 'set brightness failed', 6],
  ])('%s', async (_, error, calls) => {
    const h = harness({
      get_audio_info: () => ({ volume: 0.5 }),
      get_brightness: () => {
        throw error;
      },
    });
    h.control.start();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(count(h, 'get_brightness')).toBe(calls);
    h.control.stop();
  });
});

describe('wheel', () => {
  const ready = async (answers: Record<string, () => unknown>) => {
    const h = harness(answers);
    h.control.start();
    await vi.advanceTimersByTimeAsync(0);
    return h;
  };

  it('steps the volume by 0.05 and sends a whole percent', async () => {
    const h = await ready({ get_audio_info: () => ({ volume: 0.4 }), get_brightness: () => 50, set_volume: () => null });
    h.control.wheel(true, false);
    expect(h.shown).toEqual(['VOL 45']);
    expect(h.calls.at(-1)).toEqual({ cmd: 'set_volume', args: { level: 0.45 } });
    h.control.wheel(false, false);
    h.control.wheel(false, false);
    expect(h.calls.at(-1)!.args).toEqual({ level: 0.35 });
    h.control.stop();
  });

  it('keeps levels within their bounds', async () => {
    const h = await ready({ get_audio_info: () => ({ volume: 1 }), get_brightness: () => 100,
      set_volume: () => null, set_brightness: () => null });
    h.control.wheel(true, false);
    h.control.wheel(true, true);
    expect(h.shown).toEqual(['VOL 100', 'BRI 100']);
    expect(h.calls.filter((c) => c.cmd.startsWith('set_')).map((c) => c.args)).toEqual([{ level: 1 }, { level: 100 }]);
    h.control.stop();
  });

  it('prints a failed change to the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const h = await ready({ get_audio_info: () => ({ volume: 0.5 }), get_brightness: () => 50 });
    h.control.wheel(true, false);
    h.control.wheel(true, true);
    await vi.advanceTimersByTimeAsync(0);
    expect(error.mock.calls.map((c) => c[0])).toEqual(['set_volume failed:', 'set_brightness failed:']);
    error.mockRestore();
    h.control.stop();
  });

  it('shows no brightness display once there is no brightness support', async () => {
    const h = await ready({
      get_audio_info: () => ({ volume: 0.5 }),
      get_brightness: () => {
        throw 'no brightness support';
      },
    });
    h.control.wheel(true, true);
    expect(h.shown).toEqual([]);
    expect(count(h, 'set_brightness')).toBe(0);
    h.control.stop();
  });
});

describe('wheelDelta', () => {
  it.each([
    ['plain wheel up', { deltaX: 0, deltaY: -53, shiftKey: false }, -53],
    ['plain wheel down', { deltaX: 0, deltaY: 53, shiftKey: false }, 53],
    ['Shift+wheel up, delivered sideways', { deltaX: -53, deltaY: 0, shiftKey: true }, -53],
    ['Shift+wheel down, delivered sideways', { deltaX: 53, deltaY: 0, shiftKey: true }, 53],
    ['Shift with a vertical delta keeps it', { deltaX: 9, deltaY: -53, shiftKey: true }, -53],
    ['a sideways swipe without Shift is no step', { deltaX: 40, deltaY: 0, shiftKey: false }, 0],
  ])('%s', (_, event, delta) => {
    expect(wheelDelta(event)).toBe(delta);
  });
});
