import { lazy } from 'react';

import type { WidgetDef } from '../registry';

export default {
  id: 'github-contributions',
  name: 'GitHub',
  icon: 'GitCommitHorizontal',
  component: lazy(() => import('./GitHubWidget')),
  minWidth: 200,
  description: 'GitHub contribution heatmap, streak, and stats',
} satisfies WidgetDef;
