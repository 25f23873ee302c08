import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useFileDropStore } from '../stores/lintel';
import { useSettingsStore } from '../stores/settings';
import { ModuleNav } from './ModuleNav';
import type { ModuleId } from './modules';

Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });

let host: HTMLDivElement;
let root: Root;
const chosen: ModuleId[] = [];

async function show(module: ModuleId | null) {
  await act(async () =>
    root.render(<ModuleNav module={module} onModule={(m) => chosen.push(m)} onSettings={() => {}} />),
  );
}
const buttons = () => [...host.querySelectorAll('button')];
const labels = () => buttons().map((b) => b.getAttribute('aria-label'));
const pressed = () => buttons().filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.getAttribute('aria-label'));
const button = (label: string) => buttons().find((b) => b.getAttribute('aria-label') === label)!;

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.getState().setUsageMeterEnabled(true);
  useFileDropStore.getState().reset();
  chosen.length = 0;
  host = document.createElement('div');
  root = createRoot(host);
});
afterEach(() => act(() => root.unmount()));

describe('the module navigation', () => {
  it('offers the modules of the list in order, each as its own switch has it', async () => {
    await show(null);
    expect(labels()).toEqual(['Home', 'Page 1', 'Page 2', 'Page 3', 'Page 4', 'Page 5', 'Add page',
      'File drop', 'Clipboard shelf', 'Usage meter', 'Settings']);
    expect(pressed()).toEqual(['Home']);
    await act(async () => useSettingsStore.getState().setUsageMeterEnabled(false));
    expect(labels()).not.toContain('Usage meter');
  });

  it('lights the open module and hands on the one clicked', async () => {
    await show('shelf');
    expect(pressed()).toEqual(['Clipboard shelf']);
    await act(async () => button('File drop').click());
    await act(async () => button('Page 2').click());
    expect(chosen).toEqual(['filedrop', 'widgetGrid']);
  });

  it('marks the file drop while files are staged', async () => {
    await show(null);
    const dot = () => button('File drop').querySelector('.rounded-full');
    expect(dot()).toBeNull();
    await act(async () => useFileDropStore.getState().addFiles(['/tmp/a.txt']));
    expect(dot()).not.toBeNull();
    await act(async () => useFileDropStore.getState().reset());
    expect(dot()).toBeNull();
  });
});
