import { describe, expect, it } from 'vitest';

import { WIDGETS, type WidgetDef } from './registry';

// Every widget folder's entry, by folder name.
const folders = Object.entries(
  import.meta.glob<{ default?: WidgetDef }>('./*/index.ts', { eager: true }),
).map(([path, module]) => ({ folder: path.split('/')[1]!, entry: module.default }));

describe('the widget registry', () => {
  it('lists each widget folder once, under the folder name, and nothing else', () => {
    expect(folders.map(({ folder, entry }) => [folder, entry?.id])).toEqual(
      folders.map(({ folder }) => [folder, folder]),
    );
    const listed = WIDGETS.map((widget) => widget.id);
    expect(new Set(listed).size).toBe(listed.length);
    expect([...listed].sort()).toEqual(folders.map(({ folder }) => folder).sort());
    for (const { entry } of folders) expect(WIDGETS).toContain(entry);
  });
});

// The registry's order, of all thirteen; each widget is listed once its folder is there.
const ORDER = ['music', 'clock', 'system', 'pomodoro', 'weather', 'finance', 'todo', 'alarm',
  'github-contributions', 'daily-mindset', 'calendar', 'webcam', 'device-battery'];

describe('the entries', () => {
  it('come in the registry order, each named, drawn and sized as the settings window shows it', async () => {
    const icons = (await import('lucide-react')) as unknown as Record<string, unknown>;
    const ids = WIDGETS.map((w) => w.id);
    expect(ids).toEqual(ORDER.filter((id) => ids.includes(id)));
    const rows = new Map(WIDGETS.map(({ id, name, icon, minWidth, description }) => [id, [name, icon, minWidth, description]]));
    expect(Object.fromEntries(['music', 'clock', 'system', 'pomodoro', 'finance', 'alarm', 'device-battery'].map((id) => [id, rows.get(id)]))).toEqual({
      music: ['Music', 'Music', 160, 'Desktop media session control — play, pause, skip'],
      clock: ['Clock', 'Clock', 120, 'Live clock with seconds arc and date'],
      system: ['System', 'Cpu', 160, 'CPU, RAM, GPU, and network usage bars'],
      pomodoro: ['Focus Timer', 'Timer', 140, 'Pomodoro timer with work/break sessions'],
      finance: ['Finance', 'TrendingUp', 150, 'Stock ticker with price and sparkline chart'],
      alarm: ['Alarm', 'AlarmClock', 140, 'Alarm manager with desktop notifications'],
      'device-battery': ['Devices', 'Bluetooth', 160, 'Battery levels for your laptop + all Bluetooth peripherals'],
    });
    for (const { icon } of WIDGETS) expect(icons[icon], icon).toBeDefined();
  });
});
