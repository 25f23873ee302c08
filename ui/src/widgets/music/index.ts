// The music widget: what the media session plays, with its transport buttons.
import { lazy } from 'react';

import type { WidgetDef } from '../registry';

const music: WidgetDef = {
  id: 'music',
  name: 'Music',
  icon: 'Music',
  component: lazy(() => import('./MusicWidget').then((m) => ({ default: m.MusicWidget }))),
  minWidth: 160,
  description: 'Desktop media session control — play, pause, skip',
};

export default music;
