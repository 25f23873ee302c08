// The widgets a page slot or the settings window can show, in the settings window's order.
// Each widget is a folder of its own, widgets/<id>/: its index.ts default-exports the entry
// below, beside the view, its logic and their test. A new widget is its folder plus one line.
// Views load when first shown.
import type { ComponentType } from 'react';

import type { WidgetDescriptor } from '../stores/widgetPages';
import alarm from './alarm';
import calendar from './calendar';
import clock from './clock';
import devices from './device-battery';
import finance from './finance';
import music from './music';
import pomodoro from './pomodoro';
import system from './system';
import weather from './weather';
import github from './github-contributions';
import todo from './todo';
import mindset from './daily-mindset';
import webcam from './webcam';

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

export const WIDGETS: readonly WidgetDef[] = [
  music, clock, system, pomodoro, weather, finance, todo, alarm, github, mindset, calendar, webcam,
  devices,
];
