import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'clock',
  name: 'Clock',
  icon: 'Clock',
  component: lazy(() => import('./ClockWidget')),
  minWidth: 120,
  description: 'Live clock with seconds arc and date',
} satisfies WidgetDef;
