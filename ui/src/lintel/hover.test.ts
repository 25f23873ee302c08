import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { ModuleId } from './modules';
import { HoverController } from './hover';

function setup() {
  const state = { expanded: false, module: null as ModuleId | null, alert: false };
  const hover = new HoverController(
    {
      alertCurrent: () => state.alert,
      activeModule: () => state.module,
      setExpanded: (expanded) => (state.expanded = expanded),
      setActiveModule: (module) => (state.module = module),
    },
    globalThis,
  );
  return { state, hover };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('HoverController', () => {
  it('opens "home" after 300 ms of hover', () => {
    const { state, hover } = setup();
    hover.enter();
    vi.advanceTimersByTime(299);
    expect(state.expanded).toBe(false);
    vi.advanceTimersByTime(1);
    expect(state).toMatchObject({ expanded: true, module: 'home' });
    expect(hover.hoverModule).toBe('home');
  });

  it('does not open when the pointer leaves within 300 ms', () => {
    const { state, hover } = setup();
    hover.enter();
    vi.advanceTimersByTime(200);
    hover.leave();
    vi.advanceTimersByTime(1000);
    expect(state.expanded).toBe(false);
  });

  it('ignores the pointer while an alert is current', () => {
    const { state, hover } = setup();
    state.alert = true;
    hover.enter();
    vi.advanceTimersByTime(1000);
    expect(state.expanded).toBe(false);
    expect(hover.isHovered).toBe(false);
  });

  it('keeps a module chosen before the hover', () => {
    const { state, hover } = setup();
    state.module = 'shelf';
    hover.enter();
    vi.advanceTimersByTime(300);
    expect(state.module).toBe('shelf');
  });

  it('restarts the delay on a second enter', () => {
    const { state, hover } = setup();
    hover.enter();
    vi.advanceTimersByTime(200);
    hover.enter();
    vi.advanceTimersByTime(200);
    expect(state.expanded).toBe(false);
    vi.advanceTimersByTime(100);
    expect(state.expanded).toBe(true);
  });

  it('collapses on leave and on blur, but not on blur while hovered', () => {
    const { state, hover } = setup();
    hover.enter();
    vi.advanceTimersByTime(300);
    hover.blur();
    expect(state.expanded).toBe(true);
    hover.leave();
    expect(state).toMatchObject({ expanded: false, module: null });
    expect(hover.hoverModule).toBeNull();
    state.expanded = true;
    hover.blur();
    expect(state.expanded).toBe(false);
  });
});
