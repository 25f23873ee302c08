import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'finance',
  name: 'Finance',
  icon: 'TrendingUp',
  component: lazy(() => import('./FinanceWidget')),
  minWidth: 150,
  description: 'Stock ticker with price and sparkline chart',
} satisfies WidgetDef;
