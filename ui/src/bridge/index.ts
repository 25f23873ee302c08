// The pages' one way to the core: commands, events and the shell's own services.
export {
  call,
  COMMANDS,
  type ArgsOf,
  type AudioInfo,
  type BatteryInfo,
  type Call,
  type CommandName,
  type ConnectedDevice,
  type GcalStatus,
  type GithubAnswer,
  type MediaInfo,
  type Commands,
  type DownloadEvent,
  type NetworkStatus,
  type ResultOf,
  type StockQuote,
  type SystemStats,
  type UpdateMetadata,
} from './commands';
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
export { checkForUpdate, Update } from './updater';
