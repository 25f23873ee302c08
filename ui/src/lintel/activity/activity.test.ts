import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { listen } from '../../bridge';
import { createActivityStore, MAX_SESSIONS, type ActivityStore } from '../../stores/activity';
import { settle } from '../../alerts/testContext';
import { startActivityListener } from './listener';

const ev = (session_id: string, grid_state: string, context_line = grid_state, is_done = false) => ({
  session_id,
  grid_state,
  context_line,
  detail_text: '',
  is_done,
});

let bridge: FakeBridge;
let store: ActivityStore;
let stop: () => void;
// What the pill showed, each change with its time since the start.
let seen: [number, string, string][];
let t0: number;

beforeEach(async () => {
  vi.useFakeTimers({ now: 1_000_000 });
  t0 = Date.now();
  bridge = installFakeBridge();
  store = createActivityStore();
  seen = [];
  store.subscribe((s, before) => {
    if (s.gridState !== before.gridState || s.contextLine !== before.contextLine || s.isActive !== before.isActive) {
      seen.push([Date.now() - t0, s.isActive ? s.gridState : '-', s.contextLine]);
    }
  });
  stop = startActivityListener((e, h) => listen(e, (x) => h(x.payload)), store);
  await settle();
});
afterEach(() => {
  stop();
  store.dispose();
  removeFakeBridge();
  vi.useRealTimers();
});

const send = (payload: unknown) => bridge.emit('claude-activity', payload);
const at = (ms: number, payload: unknown) => {
  vi.advanceTimersByTime(ms - (Date.now() - t0));
  send(payload);
};
const until = (ms: number) => vi.advanceTimersByTime(ms - (Date.now() - t0));

describe('the activity display', () => {
  it('changes at most once per 650 ms within a run, always to the newest state', () => {
    for (let ms = 0; ms <= 1000; ms += 100) at(ms, ev('a', ms % 200 ? 'read' : 'bash', `line ${ms}`));
    until(3000);
    expect(seen).toEqual([
      [0, 'bash', 'line 0'],
      [650, 'bash', 'line 600'],
      [1300, 'bash', 'line 1000'],
    ]);
  });

  it('drops a pending change when the newest event equals what is shown', () => {
    at(0, ev('a', 'bash'));
    at(100, ev('a', 'read'));
    at(200, ev('a', 'bash'));
    until(2000);
    expect(seen).toEqual([[0, 'bash', 'bash']]);
  });

  it('shows Done for the only session, throttled, then nothing exactly 2 s after its end', () => {
    at(0, ev('a', 'bash'));
    at(300, ev('a', 'done', 'Done', true));
    until(650);
    expect(store.getState()).toMatchObject({ isActive: true, gridState: 'done', contextLine: 'Done' });
    until(2299);
    expect(store.getState().isActive).toBe(true);
    until(2300);
    expect(seen).toEqual([[0, 'bash', 'bash'], [650, 'done', 'Done'], [2300, '-', '']]);
    expect(store.getState().sessions.size).toBe(0);
  });

  it('ends a session after 30 s of silence as if it were done', () => {
    at(0, ev('a', 'write'));
    at(10_000, ev('a', 'read'));
    until(39_999);
    expect(store.getState().gridState).toBe('read');
    until(40_000);
    expect(store.getState().gridState).toBe('done');
    until(42_000);
    expect(store.getState().isActive).toBe(false);
  });

  it('shows Done for 2 s for a done of a session never seen, with nothing working', () => {
    at(0, ev('', 'done', 'Done', true));
    expect(store.getState()).toMatchObject({ isActive: true, gridState: 'done' });
    until(2000);
    expect(store.getState().isActive).toBe(false);
  });

  it('files an empty session id under one default session', () => {
    at(0, ev('', 'bash'));
    at(700, ev('', 'read'));
    expect([...store.getState().sessions.keys()]).toEqual(['__default__']);
    expect(store.getState().gridState).toBe('read');
  });

  it('keeps a session that works again within its removal delay', () => {
    at(0, ev('a', 'done', 'Done', true));
    at(1000, ev('a', 'reasoning'));
    until(5000);
    expect(store.getState()).toMatchObject({ isActive: true, gridState: 'reasoning' });
    expect(store.getState().sessions.has('a')).toBe(true);
    // Its idle timer, not the old removal, ends it: no spurious Done in between.
    expect(seen.map(([, state]) => state)).toEqual(['done', 'reasoning']);
    until(31_000);
    expect(store.getState().gridState).toBe('done');
  });
});

describe('several sessions', () => {
  it('lets a permission request win, and returns to the other session within 650 ms of its end', () => {
    at(0, ev('a', 'bash'));
    at(1000, ev('b', 'permission', 'Bash needs permission'));
    expect(store.getState().contextLine).toBe('Bash needs permission');
    at(1200, ev('b', 'done', 'Done', true));
    until(1650);
    expect(store.getState().gridState).toBe('bash');
  });

  it('gives a tie to the session that appeared first, even when it was updated last', () => {
    at(0, ev('a', 'read'));
    at(1000, ev('b', 'agent'));
    at(2000, ev('a', 'read', 'Reading x.ts'));
    until(3000);
    expect(store.getState().contextLine).toBe('Reading x.ts');
    at(4000, ev('b', 'agent', 'Explore agent'));
    until(5000);
    expect(store.getState().gridState).toBe('read');
  });

  it('caps the sessions, letting the oldest finished one go first with its timers', () => {
    at(0, ev('old', 'bash'));
    at(20, ev('finished', 'read'));
    send(ev('finished', 'done', 'Done', true));
    // One more than the map holds beside the two.
    for (let i = 0; i < MAX_SESSIONS - 1; i++) send(ev(`s${i}`, 'read'));
    const keys = [...store.getState().sessions.keys()];
    expect(keys).toHaveLength(MAX_SESSIONS);
    expect(keys).toContain('old');
    expect(keys).not.toContain('finished');
    expect(vi.getTimerCount()).toBeLessThanOrEqual(2 * MAX_SESSIONS + 1);
  });
});

describe('the listener', () => {
  it('ignores payloads whose fields have the wrong types', () => {
    for (const bad of [null, 'x', [], { ...ev('a', 'bash'), is_done: 'false' }, { ...ev('a', 'bash'), session_id: 7 },
      { ...ev('a', 'bash'), context_line: null }, { grid_state: 'bash' }]) {
      send(bad);
    }
    expect(store.getState().sessions.size).toBe(0);
    expect(seen).toEqual([]);
  });

  it('leaves no timer behind when stopped', () => {
    at(0, ev('a', 'bash'));
    at(10, ev('b', 'done', 'Done', true));
    stop();
    store.dispose();
    expect(vi.getTimerCount()).toBe(0);
    send(ev('c', 'bash'));
    expect(store.getState().sessions.has('c')).toBe(false);
  });
});
