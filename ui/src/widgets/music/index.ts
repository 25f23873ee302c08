// The music widget: what the media session plays, with its transport buttons.
import type { WidgetDef } from '../registry';
import { MusicWidget } from './MusicWidget';

const music: WidgetDef = {
  id: 'music',
  name: 'Music',
  icon: 'Music',
  component: MusicWidget,
  minWidth: 160,
  description: 'Desktop media session control — play, pause, skip',
};

export default music;
