// The panes in sidebar order, and the remembered choice.
import { Bell, Info, LayoutGrid, PanelTop, Plug, Settings } from 'lucide-react';

import type { IconType } from './controls';

export const PANES = [
  { id: 'general', label: 'General', color: '#8E8E93', icon: Settings },
  { id: 'lintel', label: 'Lintel', color: '#0A84FF', icon: PanelTop },
  { id: 'widgets', label: 'Widgets', color: '#AF52DE', icon: LayoutGrid },
  { id: 'alerts', label: 'Alerts', color: '#FF3B30', icon: Bell },
  { id: 'integrations', label: 'Integrations', color: '#30D158', icon: Plug },
  { id: 'about', label: 'About', color: '#636366', icon: Info },
] as const satisfies readonly { id: string; label: string; color: string; icon: IconType }[];

export type PaneId = (typeof PANES)[number]['id'];

export const PANE_KEY = 'tirvane-cc-pane';

export function readPane(): PaneId {
  try {
    const stored = localStorage.getItem(PANE_KEY);
    return PANES.find((p) => p.id === stored)?.id ?? 'general';
  } catch {
    return 'general';
  }
}

export function storePane(id: PaneId): void {
  try {
    localStorage.setItem(PANE_KEY, id);
  } catch {
    // The choice lasts for this page only.
  }
}
