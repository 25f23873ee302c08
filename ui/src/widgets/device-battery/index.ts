import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'device-battery',
  name: 'Devices',
  icon: 'Bluetooth',
  component: lazy(() => import('./DevicesWidget')),
  minWidth: 160,
  description: 'Battery levels for your laptop + all Bluetooth peripherals',
} satisfies WidgetDef;
