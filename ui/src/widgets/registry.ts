// The widgets a page slot or the settings window can show, in the settings window's order.
// Each widget is a folder of its own, widgets/<id>/: its index.ts default-exports the entry
// below, beside the view, its logic and their test. A new widget is its folder plus one line.
import type { ComponentType } from 'react';

import type { WidgetDescriptor } from '../stores/widgetPages';
import music from './music';

export interface WidgetDef extends WidgetDescriptor {
  /** What the settings window shows. */
  name: string;
  /** The name of an icon of the icon set. */
  icon: string;
  /** Rendered with no properties. */
  component: ComponentType;
  /** Logical pixels. */
  minWidth: number;
  /** The settings window's tooltip. */
  description: string;
}

export const WIDGETS: readonly WidgetDef[] = [music];
