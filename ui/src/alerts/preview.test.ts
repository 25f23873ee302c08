import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { removeFakeBridge } from '../bridge/fake';
import { startPreviewListener } from './preview';
import { buildSample } from './samples';
import { settle, testContext, type TestContext } from './testContext';
import type { AlertItem } from './types';

let ctx: TestContext;
beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ now: new Date(2025, 2, 3, 14, 50).getTime() });
  ctx = testContext();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

describe('samples', () => {
  it.each<[string, string, Partial<AlertItem>]>([
    ['charging', 'charging', { type: 'alert', label: 'Charging', hero: '87', sub: '~42m to full', ttl: 3500 }],
    ['claudeUsage', 'claude-usage-75', { heroFont: 'led', glyph: { kind: 'gauge', level: 0.75 }, ttl: 6000 }],
    ['calendar', 'calendar', { sub: 'Design review · 3:02 PM', glyph: { kind: 'dateTile', month: 'MAR', day: 3 }, ttl: 25_000 }],
    ['invite', 'invite', { sub: 'Design review · Tue 4:50 PM', glyph: { kind: 'dateTile', month: 'MAR', day: 4 } }],
    ['appNotifications', 'message', { type: 'message', appId: 'whatsapp', ttl: 8000 }],
    ['no such kind', 'toast', { type: 'system', appId: 'msedge', title: 'Download complete', ttl: 10_000 }],
  ])('%s', (kind, name, expected) => {
    const sample = buildSample(kind, Date.now(), 7);
    expect(sample).toMatchObject({ ...expected, id: `sample-${name}-${Date.now()}-7`, preview: true });
  });
});

describe('the preview listener', () => {
  it('queues every sample asked for, with every alert off, and shows the volume display at 65', async () => {
    ctx.settingsStore.getState().setAlertsEnabled(false);
    const stop = startPreviewListener(ctx);
    await settle();
    ctx.bridge.emit('alert-preview', { kind: 'memory' });
    ctx.bridge.emit('alert-preview', { kind: 'memory' });
    ctx.bridge.emit('alert-preview', { kind: 'volumeHud' });
    ctx.bridge.emit('alert-preview', {});
    ctx.bridge.emit('alert-preview', 'memory');
    const shown = ctx.shown();
    expect(shown.map((i) => i.id.replace(/-\d+-\d+$/, ''))).toEqual(['sample-memory', 'sample-memory']);
    expect(new Set(shown.map((i) => i.id)).size).toBe(2);
    expect(ctx.hudLevels).toEqual([65]);
    stop();
    expect(ctx.bridge.listenerCount('alert-preview')).toBe(0);
  });
});
