import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { mount, settle, unmountAll } from '../testing';
import { CountUpNumber } from './CountUpNumber';
import { useRepeatingTimer } from './useRepeatingTimer';

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] }));
afterEach(async () => {
  await unmountAll();
  vi.useRealTimers();
});

describe('the repeating timer', () => {
  it('first calls one period after the start, always the newest callback, and stops on null', async () => {
    const heard: string[] = [];
    function Probe({ tag, ms }: { tag: string; ms: number | null }) {
      useRepeatingTimer(() => heard.push(tag), ms);
      return null;
    }
    const m = await mount(<Probe tag="a" ms={1000} />);
    await settle(() => vi.advanceTimersByTime(999));
    expect(heard).toEqual([]);
    await settle(() => vi.advanceTimersByTime(1));
    await m.render(<Probe tag="b" ms={1000} />);
    await settle(() => vi.advanceTimersByTime(1000));
    expect(heard).toEqual(['a', 'b']);
    await m.render(<Probe tag="b" ms={null} />);
    await settle(() => vi.advanceTimersByTime(5000));
    expect(heard).toEqual(['a', 'b']);
  });
});

describe('CountUpNumber', () => {
  const shown = (m: { host: HTMLElement }) => m.host.textContent;

  it('eases out from the settled value to the new one over its duration, in its format', async () => {
    const m = await mount(<CountUpNumber value={10} decimals={1} prefix="$" suffix="!" />);
    expect(shown(m)).toBe('$10.0!');
    await m.render(<CountUpNumber value={20} decimals={1} prefix="$" suffix="!" />);
    // Halfway through 500 ms the cubic ease-out has covered 1 − 0.5³ of the way.
    await settle(() => vi.advanceTimersByTime(250));
    expect(Number(shown(m)!.slice(1, -1))).toBeCloseTo(18.75, 0);
    await settle(() => vi.advanceTimersByTime(300));
    expect(shown(m)).toBe('$20.0!');
  });

  it('restarts an interrupted count from the last settled value; back to that value shows at once', async () => {
    const m = await mount(<CountUpNumber value={10} />);
    await m.render(<CountUpNumber value={20} />);
    await settle(() => vi.advanceTimersByTime(200));
    expect(shown(m)).not.toBe('10');
    await m.render(<CountUpNumber value={10} />);
    expect(shown(m)).toBe('10');
    await m.render(<CountUpNumber value={110} duration={1000} />);
    await settle(() => vi.advanceTimersByTime(500));
    await m.render(<CountUpNumber value={30} duration={1000} />);
    // From 10 again, not from where the count to 110 had got to.
    await settle(() => vi.advanceTimersByTime(20));
    expect(Number(shown(m))).toBeLessThan(15);
    await settle(() => vi.advanceTimersByTime(1000));
    expect(shown(m)).toBe('30');
  });
});
