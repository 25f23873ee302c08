// The one door from the pages to the core: the object the core injects into every page.

export interface BridgeEvent<T> {
  event: string;
  payload: T;
}

export interface InjectedBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  channel(handler: (message: unknown) => void): number;
  listen(event: string, handler: (event: BridgeEvent<unknown>) => void): number;
  unlisten(event: string, id: number): void;
  emit(event: string, payload?: unknown): Promise<unknown>;
  emitTo(target: string, event: string, payload?: unknown): Promise<unknown>;
  // Called by the core only: one channel message, one event, each as JSON text.
  __channel(id: number, jsonText: string): void;
  __event(event: string, jsonText: string): void;
}

declare global {
  interface Window {
    __TIRVANE__?: InjectedBridge;
  }
}

export const NO_BRIDGE = 'the command bridge is not available';

// Throws the text, as the bridge's promises reject with texts.
export function injected(): InjectedBridge {
  const bridge = window.__TIRVANE__;
  if (!bridge) throw NO_BRIDGE;
  return bridge;
}

export type InvokeArgs = Record<string, unknown> | unknown[] | Uint8Array;

/** Resolves with the command's result; rejects with the core's error text (a string). */
export async function invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  return (await injected().invoke(cmd, args)) as T;
}

/** A stream of messages from the core, passed to a command as one of its arguments. */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = injected().channel((message) => this.onmessage(message as T));
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}
