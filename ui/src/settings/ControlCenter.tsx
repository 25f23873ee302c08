// The settings window's root view. The core shows the window once this has mounted.
import { useEffect } from 'react';

import { call, type Call } from '../bridge';

let readySent = false;

/** Tells the core, once per page, that the window may be shown; a failure changes nothing,
 *  since the core shows it after a grace period anyway. */
export function signalReady(send: Call = call): void {
  if (readySent) return;
  readySent = true;
  send('control_center_ready').catch(() => {});
}

export function ControlCenter() {
  useEffect(() => signalReady(), []);
  return null;
}
