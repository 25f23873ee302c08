// The lintel's own settings: its collapsed size and form, the hotkey, hiding behind full screens,
// and the coding assistant's activity pill and usage meter.
import { flag, positive, setterOf, type DataOf, type SliceSet } from './slice';

export const LINTEL_FIELDS = {
  collapsedWidth: positive(320),
  collapsedHeight: positive(36),
  slimLintel: flag(false),
  globalHotkeyEnabled: flag(true),
  hideInFullscreen: flag(true),
};
export type LintelSettingsData = DataOf<typeof LINTEL_FIELDS>;

export interface LintelSettingsActions {
  setCollapsedWidth(value: number): void;
  setCollapsedHeight(value: number): void;
  setSlimLintel(value: boolean): void;
  setGlobalHotkeyEnabled(value: boolean): void;
  setHideInFullscreen(value: boolean): void;
}

export function createLintelSettings(set: SliceSet<LintelSettingsData>): LintelSettingsActions {
  const setter = setterOf(set);
  return {
    setCollapsedWidth: setter('collapsedWidth'),
    setCollapsedHeight: setter('collapsedHeight'),
    setSlimLintel: setter('slimLintel'),
    setGlobalHotkeyEnabled: setter('globalHotkeyEnabled'),
    setHideInFullscreen: setter('hideInFullscreen'),
  };
}

export const ASSISTANT_FIELDS = {
  claudeActivityEnabled: flag(true),
  usageMeterEnabled: flag(true),
};
export type AssistantSettingsData = DataOf<typeof ASSISTANT_FIELDS>;

export interface AssistantSettingsActions {
  setClaudeActivityEnabled(value: boolean): void;
  setUsageMeterEnabled(value: boolean): void;
}

export function createAssistantSettings(set: SliceSet<AssistantSettingsData>): AssistantSettingsActions {
  const setter = setterOf(set);
  return {
    setClaudeActivityEnabled: setter('claudeActivityEnabled'),
    setUsageMeterEnabled: setter('usageMeterEnabled'),
  };
}
