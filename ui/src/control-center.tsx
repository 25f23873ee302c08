import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { ControlCenter } from './settings/ControlCenter';
import './styles/index.css';
import './settings/control-center.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ControlCenter />
  </StrictMode>,
);
