// Loads the scripts the core injects into a fresh page whose message handler is a test double.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Window } from 'happy-dom';
import { vi } from 'vitest';

import type { InjectedBridge } from '../../src/bridge/core';

const dir = join(dirname(fileURLToPath(import.meta.url)), '../../../src/shell/inject');
// In the order the core injects them.
const scripts = ['ipc.js', 'events.js', 'opener.js', 'drag.js', 'immediate.js'].map((name) =>
  readFileSync(join(dir, name), 'utf8'),
);

export type Post = (message: any) => unknown;

export interface TestPage {
  window: Window & { __TIRVANE__: InjectedBridge };
  bridge: InjectedBridge;
  posted: any[];
  reportError: ReturnType<typeof vi.fn>;
}

const pages: Window[] = [];

/** `post` plays the core: it gets each message and returns (a promise of) the reply. */
export function loadPage(post: Post | null = () => ({ ok: true, value: null })): TestPage {
  const window = new Window({
    url: 'tirvane://localhost/index.html',
    settings: { navigation: { disableMainFrameNavigation: true } },
  });
  pages.push(window);
  const posted: any[] = [];
  const reportError = vi.fn();
  Object.assign(window, { reportError });
  if (post) {
    const tirvane = {
      postMessage: (message: unknown) => {
        posted.push(message);
        return post(message);
      },
    };
    Object.assign(window, { webkit: { messageHandlers: { tirvane } } });
  }
  for (const source of scripts) window.eval(source);
  const page = window as TestPage['window'];
  return { window: page, bridge: page.__TIRVANE__, posted, reportError };
}

export async function closePages(): Promise<void> {
  await Promise.all(pages.splice(0).map((window) => window.happyDOM.close()));
}
