// What the collapsed row reads of other features: the alert queue, the coding-assistant activity
// and the calendar.
import { useStore } from 'zustand';

import { alertQueue } from '../../alerts/queue';
import { useCalendarStore } from '../../calendar/store';
import { useActivityPillWidth } from '../activity/ActivityPill';

/** A calendar event as the row reads it: local ISO times, "YYYY-MM-DDTHH:MM:SS". */
export interface RowEvent {
  title: string;
  start: string;
  allDay: boolean;
}

/** Events by local day key, "YYYY-MM-DD". */
export type EventsByDay = Readonly<Record<string, readonly RowEvent[]>>;

/** An alert's banner is up. */
export const useAlertCurrent = (): boolean => useStore(alertQueue(), (s) => s.current !== null);

/** The activity pill would show: a session is active and the pill is switched on. */
export const useActivityShown = (): boolean => useActivityPillWidth() !== null;

export const useCalendarEvents = (): EventsByDay => useStore(useCalendarStore, (s) => s.events);
