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
