export { Channel, invoke, type InvokeArgs } from './core';
export {
  emit,
  emitTo,
  listen,
  once,
  type BridgeEvent,
  type EventCallback,
  type UnlistenFn,
} from './event';
export { appVersion, log, openUrl } from './shell';
