import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { click, mount, settle, unmountAll } from '../../testing';
import MindsetWidget, { HINT_DELAY_MS } from './MindsetWidget';
import { dayIndex, QUOTES } from './quotes';
import { SCENES } from './scenes';

describe('the quotations', () => {
  it('are twenty with the fixed accents, each scene setting its own quotation', () => {
    expect(QUOTES.map((q) => q.id)).toEqual(Array.from({ length: 20 }, (_, i) => `q${String(i + 1).padStart(2, '0')}`));
    expect(QUOTES[0]!.accent).toBe('#E8E8E8');
    expect(QUOTES[19]!.accent).toBe('#FF9F0A');
    for (const q of QUOTES) {
      expect(SCENES[q.id]!.lines.map((l) => l.text).join(' ').toLowerCase(), q.id).toBe(q.quote.toLowerCase());
    }
    expect(Object.values(SCENES).filter((s) => s.lines.some((l) => l.face === 'mono'))).toHaveLength(3);
  });

  it.each([
    [Date.UTC(1970, 0, 1), 0],
    [Date.UTC(1970, 0, 21), 0],
    [Date.UTC(1970, 0, 2) - 1000, 0],
    [Date.UTC(1970, 0, 2), 1],
    [Date.UTC(2025, 2, 7, 23, 59, 59), 14],
  ])('at %i the day’s entry is %i', (ms, index) => expect(dayIndex(ms)).toBe(index));
});

describe('the daily quote widget', () => {
  beforeEach(() => vi.useFakeTimers({ now: Date.UTC(1970, 0, 20, 12) }));
  afterEach(async () => {
    await unmountAll();
    vi.useRealTimers();
  });

  it('shows the day’s entry, cycles on a press past the last, and hints only until the first press', async () => {
    const view = await mount(<MindsetWidget />);
    expect(view.host.querySelector('[data-scene]')?.getAttribute('data-scene')).toBe('q20');
    expect(view.host.querySelector('button')?.title).toBe('Click to cycle');
    expect(view.text('[data-hint]')).toBeNull();
    await settle(() => vi.advanceTimersByTime(HINT_DELAY_MS));
    expect(view.text('[data-hint]')).toBe('click to cycle');
    await click(view.host.querySelector('button'));
    await settle(() => vi.advanceTimersByTime(1000));
    expect(view.host.querySelector('[data-scene]')?.getAttribute('data-scene')).toBe('q01');
    expect(view.text('[data-author]')).toBe('— Socrates');
    await settle(() => vi.advanceTimersByTime(10_000));
    expect(view.text('[data-hint]')).toBeNull();
  });
});
