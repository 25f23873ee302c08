// The settings window's root view. The core shows the window once this has mounted.
import { useEffect } from 'react';

import { call } from '../bridge';

let readySent = false;

export function ControlCenter() {
  useEffect(() => {
    // Once per page, also when a development build mounts the root twice. Should the call fail,
    // the core shows the window after its grace period anyway.
    if (readySent) return;
    readySent = true;
    call('control_center_ready').catch(() => {});
  }, []);
  return null;
}
