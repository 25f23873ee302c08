// Events between the core and the pages, and between the two windows.
import { injected, type BridgeEvent } from './core';

export type { BridgeEvent };
export type EventCallback<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

function subscribe<T>(event: string, handler: EventCallback<T>): UnlistenFn {
  const bridge = injected();
  const id = bridge.listen(event, handler as EventCallback<unknown>);
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    bridge.unlisten(event, id);
  };
}

export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return subscribe(event, handler);
}

/** Like listen, for the next event of that name only. */
export async function once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const unlisten = subscribe<T>(event, (e) => {
    unlisten();
    handler(e);
  });
  return unlisten;
}

/** To every window. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await injected().emit(event, payload);
}

/** To the window with that label. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await injected().emitTo(target, event, payload);
}
