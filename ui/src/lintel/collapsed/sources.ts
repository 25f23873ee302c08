// What the collapsed row reads of features that are not in the program yet: the alert queue, the
// coding-assistant activity and the calendar. Each says "nothing" until its feature's store takes
// its place here.

/** A calendar event as the row reads it: local ISO times, "YYYY-MM-DDTHH:MM:SS". */
export interface RowEvent {
  title: string;
  start: string;
  allDay: boolean;
}

/** Events by local day key, "YYYY-MM-DD". */
export type EventsByDay = Readonly<Record<string, readonly RowEvent[]>>;

const NO_EVENTS: EventsByDay = {};

/** An alert's banner is up. */
export const useAlertCurrent = (): boolean => false;

/** The activity pill would show: a session is active and the pill is switched on. */
export const useActivityShown = (): boolean => false;

export const useCalendarEvents = (): EventsByDay => NO_EVENTS;
