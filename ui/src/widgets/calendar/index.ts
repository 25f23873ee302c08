import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'calendar',
  name: 'Calendar',
  icon: 'CalendarDays',
  component: lazy(() => import('./CalendarWidget')),
  minWidth: 280,
  description: 'Snap day strip + events from Google, Outlook, or any iCal feed',
} satisfies WidgetDef;
