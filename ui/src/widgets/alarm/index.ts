import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'alarm',
  name: 'Alarm',
  icon: 'AlarmClock',
  component: lazy(() => import('./AlarmWidget')),
  minWidth: 140,
  description: 'Alarm manager with desktop notifications',
} satisfies WidgetDef;
