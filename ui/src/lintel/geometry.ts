// Every size of the lintel, its window height and the rectangle that takes the pointer.
import { moduleDef, type ModuleId } from './modules';

export interface Size {
  w: number;
  h: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const WINDOW_WIDTH = 820;
export const IDLE_WIDTH = 116;
export const DEFAULT_COLLAPSED_WIDTH = 320;
export const DEFAULT_COLLAPSED_HEIGHT = 36;
export const SLIM_LINE: Size = { w: 116, h: 5 };
export const SLIM_STRIP: Size = { w: 300, h: 28 };
export const HUD_SIZE: Size = { w: 200, h: 36 };
export const ACTIVITY_PILL_HEIGHT = 58;
export const BELOW_SHAPE = 14;
export const BELOW_PANEL = 80;

/** The panel's size with `module` open; none shows the music panel at a widget page's size. */
export function openSize(module: ModuleId | null, slotCount: number): Size {
  const { size } = moduleDef(module ?? 'widgetGrid');
  return typeof size === 'function' ? size(slotCount) : size;
}

export interface LintelInputs {
  expanded: boolean;
  module: ModuleId | null;
  /** Slots of the current widget page. */
  slotCount: number;
  collapsedWidth?: number;
  collapsedHeight?: number;
  slimLintel: boolean;
  /** Size of the alert banner while an alert is current. */
  alert: Size | null;
  hudUp: boolean;
  /** Width of the activity pill while it is shown. */
  activityPillWidth: number | null;
  /** The collapsed row has a left item (what plays, or a pill), which needs the room. */
  rowItem: boolean;
}

export interface LintelGeometry {
  slim: boolean;
  /** The black shape as drawn. */
  shape: Size;
  /** Its bottom corners; the top ones are square. */
  radius: number;
  /** Where the shape lies in the window, without the strip below it that only takes the pointer. */
  drawn: Rect;
  hitRect: Rect;
  windowHeight: number;
}

/** The shape sits 1 px above the window's top edge. */
export const SHAPE_TOP = -1;

/** The collapsed shape without its slim form, by priority. */
function collapsedSize(i: LintelInputs): Size {
  const height = i.collapsedHeight ?? DEFAULT_COLLAPSED_HEIGHT;
  if (i.hudUp) return HUD_SIZE;
  if (i.alert) return i.alert;
  if (i.activityPillWidth !== null && !i.slimLintel) {
    return { w: i.activityPillWidth, h: ACTIVITY_PILL_HEIGHT };
  }
  if (i.rowItem) return { w: i.collapsedWidth ?? DEFAULT_COLLAPSED_WIDTH, h: height };
  return { w: IDLE_WIDTH, h: height };
}

export function lintelGeometry(i: LintelInputs): LintelGeometry {
  const slim = i.slimLintel && !i.expanded && !i.hudUp && !i.alert;
  const open = openSize(i.module, i.slotCount);
  // The window is sized for the module even while collapsed, so opening never waits on it.
  const windowHeight = Math.max(
    open.h + BELOW_PANEL,
    (i.collapsedHeight ?? DEFAULT_COLLAPSED_HEIGHT) + BELOW_SHAPE,
  );
  const drawnRect = ({ w, h }: Size): Rect => ({ x: (WINDOW_WIDTH - w) / 2, y: 0, w, h: h + SHAPE_TOP });
  if (slim) {
    const hitRect = { x: (WINDOW_WIDTH - SLIM_STRIP.w) / 2, y: 0, ...SLIM_STRIP };
    return { slim, shape: SLIM_LINE, radius: 3, drawn: drawnRect(SLIM_LINE), hitRect, windowHeight };
  }
  const shape = i.expanded ? open : collapsedSize(i);
  const hitRect = { x: (WINDOW_WIDTH - shape.w) / 2, y: 0, w: shape.w, h: shape.h + BELOW_SHAPE };
  return { slim, shape, radius: i.expanded ? 22 : 14, drawn: drawnRect(shape), hitRect, windowHeight };
}
