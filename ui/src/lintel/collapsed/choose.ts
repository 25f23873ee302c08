// What the collapsed face draws: which of its layers, which left item, and the pills' looks.
import type { FileDropStatus } from '../../stores/lintel';
import type { LatestWorkflowRun } from './workflowRun';

export type Layer = 'hud' | 'alert' | 'activity' | 'row';

/** The level display over an alert, an alert over the activity pill, the pill over the row. */
export function chooseLayer(i: { hudUp: boolean; alertCurrent: boolean; activityShown: boolean }): Layer {
  if (i.hudUp) return 'hud';
  if (i.alertCurrent) return 'alert';
  if (i.activityShown) return 'activity';
  return 'row';
}

export type LeftKind = 'media' | 'file' | 'ci' | 'event';

export interface LeftInputs {
  playing: boolean;
  fileShare: boolean;
  ci: boolean;
  nextEvent: boolean;
}

/** The first that applies: what plays, a file share, a CI run, the next event. */
export function chooseLeftItem(i: LeftInputs): LeftKind | null {
  if (i.playing) return 'media';
  if (i.fileShare) return 'file';
  if (i.ci) return 'ci';
  if (i.nextEvent) return 'event';
  return null;
}

export const FILE_SERVING = '#AF52DE';
export const FILE_CONNECTED = '#5AC8FA';

export const fileShareShown = (status: FileDropStatus, fileCount: number) => status !== 'idle' && fileCount > 0;

/** The device once one is connected, else the count of files served. */
export function fileShareText(status: FileDropStatus, fileCount: number, device: string | null): string {
  if (status === 'connected') return device || 'Device';
  return fileCount === 1 ? '1 file' : `${fileCount} files`;
}

export interface CiLook {
  colour: string;
  word: 'building' | 'passed' | 'failed' | 'done';
  glyph: 'clock' | 'check' | 'cross';
  running: boolean;
}

/** How the pill draws the run; null when it would draw nothing, so the item is not chosen. */
export function ciLook(run: LatestWorkflowRun | null): CiLook | null {
  if (!run) return null;
  if (run.status === 'in_progress' || run.status === 'queued') {
    return { colour: '#FF9500', word: 'building', glyph: 'clock', running: true };
  }
  if (run.status !== 'completed') return null;
  if (run.conclusion === 'success') return { colour: '#30D158', word: 'passed', glyph: 'check', running: false };
  if (run.conclusion === 'failure' || run.conclusion === 'cancelled') {
    return { colour: '#FF3B30', word: 'failed', glyph: 'cross', running: false };
  }
  return { colour: '#8E8E93', word: 'done', glyph: 'cross', running: false };
}
