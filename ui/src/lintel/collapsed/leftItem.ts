// The collapsed row's left item, chosen by priority. The shell reads it too: the face is as wide
// as the setting whenever there is one.
import { useCallback, useEffect, useState } from 'react';

import { useFileDropStore } from '../../stores/lintel';
import { useMediaPlaying } from '../../stores/media';
import { useRepeatingTimer } from '../../widgets/useRepeatingTimer';
import { chooseLeftItem, ciLook, fileShareShown, fileShareText, type CiLook } from './choose';
import { nextEventText } from './nextEvent';
import { useCalendarEvents, type EventsByDay } from './sources';
import { useWorkflowRunStore, type LatestWorkflowRun } from './workflowRun';

export const NEXT_EVENT_MS = 30_000;

export type LeftItem =
  | { kind: 'media' }
  | { kind: 'file'; text: string; connected: boolean }
  | { kind: 'ci'; run: LatestWorkflowRun; look: CiLook }
  | { kind: 'event'; text: string };

/** Worked out at once, every 30 s while `active`, and whenever the events change. */
export function useNextEventText(events: EventsByDay, active: boolean): string | null {
  const compute = useCallback(() => (active ? nextEventText(events, new Date()) : null), [events, active]);
  const [text, setText] = useState(compute);
  useEffect(() => setText(compute()), [compute]);
  useRepeatingTimer(() => setText(compute()), active ? NEXT_EVENT_MS : null);
  return text;
}

/** The row's left item while `active` (the collapsed face is up), else nothing. */
export function useLeftItem(active: boolean): LeftItem | null {
  // Whether something plays, not what: the item itself follows the track.
  const playing = useMediaPlaying();
  const status = useFileDropStore((s) => s.status);
  const fileCount = useFileDropStore((s) => s.files.length);
  const device = useFileDropStore((s) => s.connectedDevice);
  const run = useWorkflowRunStore((s) => s.run);
  const eventText = useNextEventText(useCalendarEvents(), active);
  if (!active) return null;

  const look = ciLook(run);
  const kind = chooseLeftItem({
    playing,
    fileShare: fileShareShown(status, fileCount),
    ci: look !== null,
    nextEvent: eventText !== null,
  });
  switch (kind) {
    case 'media':
      return { kind };
    case 'file':
      return { kind, text: fileShareText(status, fileCount, device), connected: status === 'connected' };
    case 'ci':
      return { kind, run: run!, look: look! };
    case 'event':
      return { kind, text: eventText! };
    default:
      return null;
  }
}
