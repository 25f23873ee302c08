// The lintel window's page.
import './stores/freshInstall';

import { LazyMotion, MotionConfig } from 'motion/react';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { LintelShell } from './lintel/LintelShell';
import { ErrorBoundary } from './shared/ErrorBoundary';
import { afterFirstFrame } from './shared/firstFrame';
import { installErrorForwarding } from './shared/logger';
import { installReloadKey } from './shared/reloadKey';
import { styleNonce } from './shared/styleNonce';
import { startFocusTicker } from './stores/focusTimer';
import { claimLintelStores } from './stores/lintelOwned';
import { installStorageSync } from './stores/persisted';
import { useWidgetPageStore } from './stores/widgetPages';
import './styles/index.css';
import { WIDGETS } from './widgets/registry';

installErrorForwarding();
installReloadKey();
useWidgetPageStore.getState().registerWidgets(WIDGETS);
installStorageSync();
// The focus timer, alarms and reminders are this window's to count down and write.
claimLintelStores();
startFocusTicker();

// The first frame is drawn still: what moves it, and motion's code for that, comes after.
const motionFeatures = () =>
  new Promise<void>((resolve) => afterFirstFrame(resolve))
    .then(() => import('./shared/motionFeatures'))
    .then((module) => module.default);

// Motion sizes a child leaving in "popLayout" mode by a style element of its own, which the
// page's policy admits only with the page's style nonce.

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <MotionConfig nonce={styleNonce()}>
        <LazyMotion features={motionFeatures} strict>
          <LintelShell />
        </LazyMotion>
      </MotionConfig>
    </ErrorBoundary>
  </StrictMode>,
);
