// The settings window's samples: it asks the lintel window, and only it, to show one.
import { emitTo } from '../bridge';
import { isObject, listenFor, type Listen, type Stop } from './producers/context';
import { buildSample } from './samples';
import type { AlertItem } from './types';

export const PREVIEW_EVENT = 'alert-preview';
export const PREVIEW_VOLUME = 65;

/** Sent by the settings window. */
export function sendAlertPreview(kind: string): Promise<void> {
  return emitTo('main', PREVIEW_EVENT, { kind });
}

export interface PreviewTarget {
  listen: Listen;
  enqueue(item: AlertItem): void;
  showVolumeHud(level: number): void;
  now(): number;
}

// Counts for the window's life, so two samples asked for in one millisecond still differ.
let counter = 0;

/** For the lintel window's whole life. */
export function startPreviewListener(target: PreviewTarget): Stop {
  return listenFor(target.listen, PREVIEW_EVENT, (payload) => {
    if (!isObject(payload) || typeof payload.kind !== 'string') return;
    if (payload.kind === 'volumeHud') return target.showVolumeHud(PREVIEW_VOLUME);
    target.enqueue(buildSample(payload.kind, target.now(), counter++));
  });
}
