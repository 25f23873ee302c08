// Page records to the console and, through the shell's log plugin, into the program's log.
import { call } from '../bridge';
import { callerLocation } from './stack';

export type Level = 'debug' | 'info' | 'warn' | 'error';
const LEVELS: Record<Level, number> = { debug: 2, info: 3, warn: 4, error: 5 };

/** Sends one record to the core; a failure of the forwarding changes nothing. */
export function forward(level: Level, message: string, location?: string): void {
  try {
    call('plugin:log|log', { level: LEVELS[level], message, location }).catch(() => {});
  } catch {
    // No bridge: the console has it.
  }
}

function record(level: Level, message: string): void {
  console[level](message);
  // Frames: record, the PageLogger function, then its caller.
  forward(level, message, callerLocation(new Error().stack, 2));
}

export const PageLogger = {
  debug: (message: string) => record('debug', message),
  info: (message: string) => record('info', message),
  warn: (message: string) => record('warn', message),
  error: (message: string) => record('error', message),
};

const reasonText = (reason: unknown) =>
  reason instanceof Error ? reason.message : typeof reason === 'string' ? reason : JSON.stringify(reason) ?? String(reason);

/** Page errors and unhandled rejections go to the log as well. Returns the uninstaller. */
export function installErrorForwarding(target: Window = window): () => void {
  const onError = (event: ErrorEvent) => {
    const message = `[JS Error] ${event.message} @ ${event.filename}:${event.lineno}`;
    console.error(message);
    forward('error', message, callerLocation(event.error instanceof Error ? event.error.stack : undefined, 0));
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    const message = `[Unhandled Promise] ${reasonText(event.reason)}`;
    console.error(message);
    const stack = event.reason instanceof Error ? event.reason.stack : undefined;
    forward('error', message, callerLocation(stack, 0));
  };
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}
