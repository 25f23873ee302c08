import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'daily-mindset',
  name: 'Daily Mindset',
  icon: 'Sparkles',
  component: lazy(() => import('./MindsetWidget')),
  minWidth: 200,
  description: 'Daily micro-art quote — 20 visual styles. Click to cycle.',
} satisfies WidgetDef;
