// The tasks this build has, each bound to the stores it reads.
import { useCalendarStore } from '../calendar/store';
import { startGoogleCalendarBridge, startIcalSync } from '../calendar/tasks';
import { startActivityListener } from '../lintel/activity/listener';
import { startUsageAlertWatcher } from '../lintel/llmUsage/alerts';
import { startUsageListener } from '../lintel/llmUsage/listener';
import { useLintelUiStore } from '../stores/lintel';
import { usageStore } from '../stores/usage';
import { activityStore } from '../stores/activity';
import { useBatteryStore } from '../stores/battery';
import { useAlarmStore } from '../stores/alarms';
import { usePomodoroStore } from '../stores/focusTimer';
import { useReminderStore } from '../stores/reminders';
import { startPreviewListener } from './preview';
import { alertQueue } from './queue';
import { startAlarmTask } from './producers/alarm';
import { startBatteryTasks } from './producers/battery';
import { startDeviceTask } from './producers/device';
import { startFocusTimerTask } from './producers/focus';
import { startMemoryTask } from './producers/memory';
import { startNetworkTask } from './producers/network';
import { startNotificationMirror } from './producers/notifications';
import { startReminderTask } from './producers/reminders';
import { startRatingTask } from './producers/rating';
import { startFirstRunAutostart, startFullscreenSetting, startPrefetch } from './producers/startup';
import { startUpdateTask } from './producers/update';
import { startUpNextTask } from './producers/upNext';
import { useUpdateStore } from '../stores/update';
import { useSettingsStore } from '../stores/settings';
import { useFinanceStore } from '../stores/finance';
import { STORE_REVIEW_URL } from '../settings/links';
import { openUrl } from '../bridge';
import { handOverClaudeSettings, type TaskRow } from './tasks';

export const LINTEL_TASKS: readonly TaskRow[] = [
  {
    name: 'calendarSync',
    start: (deps) => {
      const stopFeeds = startIcalSync(deps, useCalendarStore);
      const stopGoogle = startGoogleCalendarBridge({ ...deps, storage: () => localStorage }, useCalendarStore);
      return () => {
        stopGoogle();
        stopFeeds();
      };
    },
  },
  { name: 'notificationMirror', start: startNotificationMirror },
  { name: 'memory', start: startMemoryTask },
  { name: 'activityListener', start: (deps) => startActivityListener(deps.listen, activityStore) },
  { name: 'usageListener', start: (deps) => startUsageListener(deps.listen, usageStore, deps.now) },
  { name: 'preview', start: startPreviewListener },
  { name: 'network', start: startNetworkTask },
  { name: 'device', start: startDeviceTask },
  { name: 'alarm', start: (deps) => startAlarmTask(deps, useAlarmStore) },
  {
    name: 'usageAlerts',
    start: (deps) =>
      startUsageAlertWatcher(
        {
          ...deps,
          storage: () => localStorage,
          openMeter: () => {
            const ui = useLintelUiStore.getState();
            ui.setExpanded(true);
            ui.setActiveModule('llmUsage');
          },
        },
        usageStore,
      ),
  },
  { name: 'claudeSettings', start: handOverClaudeSettings },
  { name: 'focusTimer', start: (deps) => startFocusTimerTask(deps, usePomodoroStore) },
  { name: 'reminders', start: (deps) => startReminderTask(deps, useReminderStore) },
  { name: 'battery', start: (deps) => startBatteryTasks(deps, useBatteryStore, deps.homeHovered) },
  { name: 'updateSchedule', start: (deps) => startUpdateTask(deps, useUpdateStore) },
  {
    name: 'rating',
    start: (deps) =>
      startRatingTask({
        ...deps,
        storage: () => localStorage,
        openReview: () => void openUrl(STORE_REVIEW_URL).catch(() => {}),
        alertShown: () => alertQueue().getState().current !== null,
        expanded: () => useLintelUiStore.getState().isExpanded,
      }),
  },
  { name: 'firstRunAutostart', start: (deps) => startFirstRunAutostart(deps, () => localStorage) },
  { name: 'fullscreenSetting', start: (deps) => startFullscreenSetting(deps, useSettingsStore) },
  {
    name: 'prefetch',
    start: (deps) =>
      startPrefetch(deps, () => useFinanceStore.getState().symbols, {
        weather: () => import('../widgets/weather/weather').then((m) => m.triggerWeatherFetch),
        finance: () => import('../widgets/finance/quoteCache').then((m) => m.triggerFinanceFetch),
      }),
  },
  { name: 'upNext', start: (deps) => startUpNextTask(deps, useCalendarStore) },
];
