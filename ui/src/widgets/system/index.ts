import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'system',
  name: 'System',
  icon: 'Cpu',
  component: lazy(() => import('./SystemWidget')),
  minWidth: 160,
  description: 'CPU, RAM, GPU, and network usage bars',
} satisfies WidgetDef;
