import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { ControlCenter } from './settings/ControlCenter';
import { ErrorBoundary } from './shared/ErrorBoundary';
import { installErrorForwarding } from './shared/logger';
import { installReloadKey } from './shared/reloadKey';
import { installStorageSync } from './stores/persisted';
import './stores/settings';
import './stores/widgetPages';
import './styles/index.css';
import './settings/control-center.css';

installErrorForwarding();
installReloadKey();
installStorageSync();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <ControlCenter />
    </ErrorBoundary>
  </StrictMode>,
);
