// The settings window's page.
import { domMax, LazyMotion, MotionConfig } from 'motion/react';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { ControlCenter } from './settings/ControlCenter';
import { ErrorBoundary } from './shared/ErrorBoundary';
import { installErrorForwarding } from './shared/logger';
import { installReloadKey } from './shared/reloadKey';
import { styleNonce } from './shared/styleNonce';
import './stores/alarms';
import './stores/focusTimer';
import { followLintelStores } from './stores/lintelOwned';
import { installStorageSync } from './stores/persisted';
import './stores/reminders';
import './stores/finance';
import './stores/settings';
import './settings/bindings';
import { useWidgetPageStore } from './stores/widgetPages';
import './styles/index.css';
import './settings/control-center.css';
import { WIDGETS } from './widgets/registry';

installErrorForwarding();
installReloadKey();
for (const el of [document.documentElement, document.body, document.getElementById('root')!]) {
  el.style.overflow = 'auto';
  el.style.background = '#161618';
}
useWidgetPageStore.getState().registerWidgets(WIDGETS);
installStorageSync();
followLintelStores();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <MotionConfig nonce={styleNonce()}>
        <LazyMotion features={domMax} strict>
          <ControlCenter />
        </LazyMotion>
      </MotionConfig>
    </ErrorBoundary>
  </StrictMode>,
);
