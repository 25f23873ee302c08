import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'pomodoro',
  name: 'Focus Timer',
  icon: 'Timer',
  component: lazy(() => import('./PomodoroWidget')),
  minWidth: 140,
  description: 'Pomodoro timer with work/break sessions',
} satisfies WidgetDef;
