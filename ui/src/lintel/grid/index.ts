// The widget page module's part of the lintel page.
import { deferred } from '../../shared/deferred';

export const WidgetGrid = deferred('The widget page', () => import('./WidgetGrid').then((m) => m.WidgetGrid));
