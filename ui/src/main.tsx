import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { LintelShell } from './lintel/LintelShell';
import './styles/index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <LintelShell />
  </StrictMode>,
);
