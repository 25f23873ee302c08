// A task context for tests: a fake bridge, a fresh queue and gate over a clock the test moves.
import { installFakeBridge, type FakeBridge } from '../bridge/fake';
import { call, listen } from '../bridge';
import { createSettingsStore } from '../stores/settings';
import { AlertActionRegistry } from './actions';
import { AlertGate, DedupeMemory } from './gate';
import { createAlertQueue } from './queue';
import type { LintelTaskDeps } from './tasks';
import type { AlertItem } from './types';

export interface TestContext extends LintelTaskDeps {
  bridge: FakeBridge;
  queue: ReturnType<typeof createAlertQueue>;
  settingsStore: ReturnType<typeof createSettingsStore>;
  /** Every item offered, shown or not. */
  offered: AlertItem[];
  /** Every item that got into line, in order. */
  shown(): AlertItem[];
  hudLevels: number[];
  hovered: { home: boolean };
}

export function testContext(): TestContext {
  const bridge = installFakeBridge();
  const settingsStore = createSettingsStore();
  const gate = new AlertGate(new DedupeMemory(() => localStorage, Date.now), () => settingsStore.getState());
  const queue = createAlertQueue(gate);
  const accepted: AlertItem[] = [];
  queue.subscribe((state, before) => {
    if (state.current && state.current !== before.current && !accepted.includes(state.current)) accepted.push(state.current);
    for (const item of state.queue) if (!accepted.includes(item)) accepted.push(item);
  });
  const offered: AlertItem[] = [];
  const hovered = { home: false };
  const hudLevels: number[] = [];
  return {
    bridge,
    queue,
    settingsStore,
    offered,
    shown: () => accepted,
    hudLevels,
    hovered,
    call,
    listen: (event, handler) => listen(event, (e) => handler(e.payload)),
    enqueue: (item) => {
      offered.push(item);
      queue.getState().enqueue(item);
    },
    gate,
    actions: new AlertActionRegistry(),
    settings: () => settingsStore.getState(),
    now: () => Date.now(),
    homeHovered: () => hovered.home,
    showVolumeHud: (level) => void hudLevels.push(level),
  };
}

/** Lets pending promise callbacks run. */
export const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};
