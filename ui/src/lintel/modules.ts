// The lintel's modules in the order of the navigation. A new module is its folder plus one entry.
import { Clipboard, FolderDown, Gauge, House, type LucideIcon } from 'lucide-react';
import type { ComponentType } from 'react';

import type { Deferred } from '../shared/deferred';

import { FileDrop, FileDropEvents, useStagedFilesDot } from './filedrop';
import type { Size } from './geometry';
import { WidgetGrid } from './grid';
import { HomeBackdrop, HomePanel } from './home';
import { UsageMeterEvents, UsagePanel, useUsageMeterShown } from './llmUsage';
import { Shelf, ShelfEvents, useShelfFullDot } from './shelf';

export interface ModuleEventsProps {
  /** Expands the lintel onto this module. */
  open(): void;
}

export interface BackdropProps {
  /** Behind the open panel's content, or in the shoulders' strip. */
  part: 'shape' | 'shoulders';
  openHeight: number;
}

export interface ModuleDef {
  id: string;
  label: string;
  /** Left of the widget pages, as the widget pages' own buttons, or at the right. */
  nav: 'start' | 'pages' | 'end';
  icon: LucideIcon | null;
  /** The open panel's size; a function of the current widget page's slots where it varies. */
  size: Size | ((slotCount: number) => Size);
  /** What the open panel shows; its code loads after the lintel's first frame. */
  Panel?: Deferred;
  /** Drawn behind the open panel and in the shoulders. */
  Backdrop?: ComponentType<BackdropProps>;
  /** Mounted for the page's whole life, so that the module hears its events while closed. */
  Events?: ComponentType<ModuleEventsProps>;
  /** Whether the navigation offers it; always when absent. */
  useVisible?(): boolean;
  /** The colour of the navigation button's dot, or null for none. */
  useDot?(): string | null;
}

const MAX_GRID_WIDTH = 700;
const SLOT_WIDTH = 240;
const SLOT_GAP = 7;

function widgetPageSize(slotCount: number): Size {
  const n = Math.max(1, slotCount);
  return { w: Math.min(n * SLOT_WIDTH + (n - 1) * SLOT_GAP, MAX_GRID_WIDTH), h: 210 };
}

const LIST = [
  {
    id: 'home',
    label: 'Home',
    nav: 'start',
    icon: House,
    size: { w: 560, h: 148 },
    Panel: HomePanel,
    Backdrop: HomeBackdrop,
  },
  { id: 'widgetGrid', label: 'Page', nav: 'pages', icon: null, size: widgetPageSize, Panel: WidgetGrid },
  {
    id: 'filedrop',
    label: 'File drop',
    nav: 'end',
    icon: FolderDown,
    size: { w: 480, h: 260 },
    Panel: FileDrop,
    Events: FileDropEvents,
    useDot: useStagedFilesDot,
  },
  {
    id: 'shelf',
    label: 'Clipboard shelf',
    nav: 'end',
    icon: Clipboard,
    size: { w: 400, h: 200 },
    Panel: Shelf,
    Events: ShelfEvents,
    useDot: useShelfFullDot,
  },
  {
    id: 'llmUsage',
    label: 'Usage meter',
    nav: 'end',
    icon: Gauge,
    size: { w: 460, h: 280 },
    Panel: UsagePanel,
    Events: UsageMeterEvents,
    useVisible: useUsageMeterShown,
  },
] as const satisfies readonly ModuleDef[];

export type ModuleId = (typeof LIST)[number]['id'];
export type LintelModule = ModuleDef & { id: ModuleId };

export const MODULES: readonly LintelModule[] = LIST;

const BY_ID = new Map(MODULES.map((module) => [module.id, module]));

export function moduleDef(id: ModuleId): LintelModule {
  return BY_ID.get(id)!;
}
