import { afterEach, describe, expect, it } from 'vitest';

import { removeFakeBridge } from '../bridge/fake';
import { handOverClaudeSettings, startLintelTasks, type TaskName, type TaskRow } from './tasks';
import { settle, testContext } from './testContext';

afterEach(() => removeFakeBridge());

describe('lintel tasks', () => {
  it('start in their fixed order whatever the list order, skip the absent, and stop in reverse', () => {
    const events: string[] = [];
    const row = (name: TaskName): TaskRow => ({
      name,
      start: () => {
        events.push(`start ${name}`);
        return () => events.push(`stop ${name}`);
      },
    });
    const names: TaskName[] = ['battery', 'alarm', 'preview', 'notificationMirror', 'claudeSettings', 'memory', 'network'];
    const stop = startLintelTasks(names.map(row), testContext());
    const order = ['notificationMirror', 'memory', 'preview', 'network', 'alarm', 'claudeSettings', 'battery'];
    expect(events).toEqual(order.map((n) => `start ${n}`));
    stop();
    expect(events.slice(order.length)).toEqual(order.reverse().map((n) => `stop ${n}`));
    expect(() => startLintelTasks([row('memory'), row('memory')], testContext())).toThrow();
  });

  it('hand the coding-assistant switches to the core once, failures ignored', async () => {
    localStorage.clear();
    const ctx = testContext();
    ctx.settingsStore.getState().setUsageMeterEnabled(false);
    ctx.bridge.fail('set_claude_hooks', 'Cannot resolve home directory').reply('set_claude_statusline', null);
    handOverClaudeSettings(ctx);
    await settle();
    expect([ctx.bridge.argsOf('set_claude_hooks'), ctx.bridge.argsOf('set_claude_statusline')]).toEqual([
      [{ enabled: true }],
      [{ enabled: false }],
    ]);
  });
});
