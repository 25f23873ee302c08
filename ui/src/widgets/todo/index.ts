import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'todo',
  name: 'Tasks',
  icon: 'CheckSquare',
  component: lazy(() => import('./TodoWidget')),
  minWidth: 140,
  description: 'To-do list with tags and due days. Quick-add: buy milk #home tomorrow',
} satisfies WidgetDef;
