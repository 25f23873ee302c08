import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'webcam',
  name: 'Webcam',
  icon: 'Camera',
  component: lazy(() => import('./WebcamWidget')),
  minWidth: 180,
  description: 'Live mirrored webcam feed — quick self-check before a call',
} satisfies WidgetDef;
