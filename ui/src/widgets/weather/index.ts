import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'weather',
  name: 'Weather',
  icon: 'CloudSun',
  component: lazy(() => import('./WeatherWidget')),
  minWidth: 180,
  description: 'Current weather and 5-day forecast',
} satisfies WidgetDef;
