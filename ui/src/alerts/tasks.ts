// The lintel window's background tasks, started in one fixed order when its root is built and
// stopped when its page goes away. A task of a later feature takes its place here by name; a
// task whose feature is not built is simply not in the list.
import type { Stop, TaskContext } from './producers/context';

export const TASK_ORDER = [
  'clipboardWatcher',
  'calendarSync',
  'notificationMirror',
  'memory',
  'activityListener',
  'usageListener',
  'preview',
  'network',
  'device',
  'alarm',
  'updateSchedule',
  'usageAlerts',
  'rating',
  'firstRunAutostart',
  'fullscreenSetting',
  // Then once: the coding-assistant switches handed to the core, and the widgets' prefetch.
  'claudeSettings',
  'prefetch',
  // Run by the root itself, and from the lintel's battery reading.
  'upNext',
  'focusTimer',
  'reminders',
  'battery',
] as const;
export type TaskName = (typeof TASK_ORDER)[number];

export interface LintelTaskDeps extends TaskContext {
  /** The pointer has the music panel open. */
  homeHovered(): boolean;
  showVolumeHud(level: number): void;
}

export interface TaskRow {
  name: TaskName;
  start(deps: LintelTaskDeps): Stop;
}

const rank = (row: TaskRow) => TASK_ORDER.indexOf(row.name);

/** Starts the rows in `TASK_ORDER`; returns the stopper of them all, which ends them in reverse. */
export function startLintelTasks(rows: readonly TaskRow[], deps: LintelTaskDeps): Stop {
  const names = new Set(rows.map((row) => row.name));
  if (names.size !== rows.length) throw new Error('a lintel task is listed twice');
  const stops = [...rows].sort((a, b) => rank(a) - rank(b)).map((row) => row.start(deps));
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}

/** The settings that Claude Code's hooks and status line follow, handed to the core once. */
export function handOverClaudeSettings(deps: LintelTaskDeps): Stop {
  const { claudeActivityEnabled, usageMeterEnabled } = deps.settings();
  void deps.call('set_claude_hooks', { enabled: claudeActivityEnabled }).catch(() => {});
  void deps.call('set_claude_statusline', { enabled: usageMeterEnabled }).catch(() => {});
  return () => {};
}
