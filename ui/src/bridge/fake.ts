// A scriptable stand-in for the bridge the core injects, for unit and page tests: it records
// every call, answers per command, and delivers events and channel messages as the core does.
import type { BridgeEvent, InjectedBridge } from './core';

export interface InvokeCall {
  cmd: string;
  args: unknown;
}

/** Its result answers the call; throwing (or rejecting with) a text fails it with that text. */
export type Answer = (args: any, call: InvokeCall) => unknown;

type Handler = (event: BridgeEvent<unknown>) => void;

const textOf = (err: unknown) =>
  typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);

// What the core would receive or send: the value as JSON turns it, refused where JSON can't.
function asJson(cmd: string, value: unknown): unknown {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch (err) {
    throw `invalid args for command \`${cmd}\`: ${textOf(err)}`;
  }
  if (text === undefined) {
    throw `invalid args for command \`${cmd}\`: ${typeof value} is not a JSON value`;
  }
  return JSON.parse(text);
}

export class FakeBridge {
  readonly calls: InvokeCall[] = [];
  readonly bridge: InjectedBridge;
  private readonly answers = new Map<string, Answer>();
  private readonly handlers = new Map<string, Map<number, Handler>>();
  private readonly channels = new Map<number, (message: unknown) => void>();
  private lastId = 0;

  /** `label` is the window this page is in, for emitTo. */
  constructor(readonly label = 'main') {
    this.answer('plugin:event|emit', ({ event, payload }) => this.emit(event, payload));
    this.answer('plugin:event|emit_to', ({ target, event, payload }) => {
      if (target === this.label) this.emit(event, payload);
    });
    this.bridge = this.makeBridge();
  }

  answer(cmd: string, answer: Answer): this {
    this.answers.set(cmd, answer);
    return this;
  }

  reply(cmd: string, value: unknown): this {
    return this.answer(cmd, () => value);
  }

  fail(cmd: string, error: string): this {
    return this.answer(cmd, () => {
      throw error;
    });
  }

  /** The arguments of every call of `cmd`, in order. */
  argsOf(cmd: string): unknown[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  /** Delivers an event from the core to this page's listeners. */
  emit(event: string, payload?: unknown): void {
    this.bridge.__event(event, JSON.stringify(payload ?? null));
  }

  /** Delivers one message to a channel the page passed to a command. */
  send(channel: number, message: unknown): void {
    this.bridge.__channel(channel, JSON.stringify(message ?? null));
  }

  private async call(cmd: string, args: unknown): Promise<unknown> {
    if (typeof cmd !== 'string') throw 'the command name must be a string';
    const body = args instanceof Uint8Array ? args : asJson(cmd, args);
    const call = { cmd, args: body };
    this.calls.push(call);
    const answer = this.answers.get(cmd);
    if (!answer) throw `Command ${cmd} not found`;
    let result: unknown;
    try {
      result = await answer(body, call);
    } catch (err) {
      throw textOf(err);
    }
    return asJson(cmd, result ?? null);
  }

  private makeBridge(): InjectedBridge {
    const invoke = (cmd: string, args: unknown = {}) => this.call(cmd, args);
    return {
      invoke,
      channel: (handler) => {
        this.channels.set(++this.lastId, handler);
        return this.lastId;
      },
      listen: (event, handler) => {
        let named = this.handlers.get(event);
        if (!named) this.handlers.set(event, (named = new Map()));
        named.set(++this.lastId, handler);
        return this.lastId;
      },
      unlisten: (event, id) => {
        this.handlers.get(event)?.delete(id);
      },
      emit: (event, payload) => invoke('plugin:event|emit', { event, payload }),
      emitTo: (target, event, payload) =>
        invoke('plugin:event|emit_to', { target, event, payload }),
      __channel: (id, jsonText) => this.channels.get(id)?.(JSON.parse(jsonText)),
      // Unlike the core's, a throwing handler fails the test's emit, after the others ran.
      __event: (event, jsonText) => {
        const named = this.handlers.get(event);
        if (!named) return;
        const payload: unknown = JSON.parse(jsonText);
        const errors: unknown[] = [];
        for (const [id, handler] of Array.from(named)) {
          if (!named.has(id)) continue;
          try {
            handler({ event, payload });
          } catch (err) {
            errors.push(err);
          }
        }
        if (errors.length > 0) throw errors[0];
      },
    };
  }
}

/** Puts a fresh fake in place of the bridge of `target`. */
export function installFakeBridge(target: Window = window, label?: string): FakeBridge {
  const fake = new FakeBridge(label);
  Object.defineProperty(target, '__TIRVANE__', {
    value: fake.bridge,
    configurable: true,
    writable: true,
  });
  return fake;
}

export function removeFakeBridge(target: Window = window): void {
  delete target.__TIRVANE__;
}
