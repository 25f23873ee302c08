// The lintel window's page.
import './stores/freshInstall';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { LintelShell } from './lintel/LintelShell';
import { ErrorBoundary } from './shared/ErrorBoundary';
import { installErrorForwarding } from './shared/logger';
import { installReloadKey } from './shared/reloadKey';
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
claimLintelStores();
startFocusTicker();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <LintelShell />
    </ErrorBoundary>
  </StrictMode>,
);
