// The core's events for the coding assistants' real formats (tests/fixtures, the same lines the
// core's own tests run), played through the lintel's listeners: what the pill and the usage
// meter make of them.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { settle } from '../../src/alerts/testContext';
import { listen } from '../../src/bridge';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../src/bridge/fake';
import { pillTexts } from '../../src/lintel/activity/labels';
import { startActivityListener } from '../../src/lintel/activity/listener';
import { startUsageListener } from '../../src/lintel/llmUsage/listener';
import { createActivityStore } from '../../src/stores/activity';
import { createUsageStore } from '../../src/stores/usage';

const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures');
interface Row {
  note: string;
  event?: unknown;
  pill?: [string, string];
  update?: unknown;
  reading?: object;
}
const rows = (name: string): Row[] =>
  readFileSync(resolve(fixtures, name), 'utf8')
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => JSON.parse(line) as Row);

let bridge: FakeBridge;
const subscribe = (event: string, handler: (payload: unknown) => void) => listen(event, (x) => handler(x.payload));

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 2, 1, 9, 20) });
  bridge = installFakeBridge();
});
afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
});

describe('a Claude Code session on the pill', () => {
  it('shows each step of the session, a second apart, and leaves after the last turn ends', async () => {
    const store = createActivityStore();
    const stop = startActivityListener(subscribe, store);
    await settle();
    const shown: [string, string, string][] = [];
    const expected: [string, string, string][] = [];
    for (const row of rows('claude_hook_session.jsonl')) {
      if (row.event === null) continue;
      bridge.emit('claude-activity', row.event);
      vi.advanceTimersByTime(1000);
      const { gridState, contextLine, detailText } = store.getState();
      const { label, top } = pillTexts(gridState, contextLine, detailText);
      shown.push([row.note, label, top]);
      expected.push([row.note, ...row.pill!]);
    }
    expect(shown).toEqual(expected);
    vi.advanceTimersByTime(1000);
    expect(store.getState()).toMatchObject({ isActive: false });
    expect(store.getState().sessions.size).toBe(0);
    stop();
    store.dispose();
  });
});

describe('the usage meter', () => {
  it('takes every update the core sends for the real payloads, Codex readings as old as their lines', async () => {
    const store = createUsageStore(() => localStorage);
    const stop = startUsageListener(subscribe, store, Date.now);
    await settle();
    for (const [name, provider] of [['claude_statusline.jsonl', 'claude'], ['codex_rollout.jsonl', 'codex']] as const) {
      for (const row of rows(name)) {
        if (row.update === null) continue;
        bridge.emit('llm-usage-update', row.update);
        expect(store.getState().providers[provider], row.note).toEqual({ lastUpdated: Date.now(), ...row.reading });
      }
    }
    stop();
  });
});
