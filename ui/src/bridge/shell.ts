// The shell's own plugin commands that the pages use.
import { call } from './commands';

export function appVersion(): Promise<string> {
  return call('plugin:app|version');
}

/** Opens the address in the user's own program for it (browser, mail, phone). */
export async function openUrl(url: string): Promise<void> {
  await call('plugin:opener|open_url', { url });
}

const LEVEL = { info: 3, warn: 4, error: 5 } as const;

async function write(level: number, message: string, location?: string): Promise<void> {
  await call('plugin:log|log', { level, message, location });
}

/** Records in the core's log; `location` names the caller ("function@file:line:column"). */
export const log = {
  error: (message: string, location?: string) => write(LEVEL.error, message, location),
  warn: (message: string, location?: string) => write(LEVEL.warn, message, location),
  info: (message: string, location?: string) => write(LEVEL.info, message, location),
};
