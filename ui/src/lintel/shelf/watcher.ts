// Notices new clipboard content by the core's change counter and offers it to the shelf.
import type { Call } from '../../bridge/commands';

export const WATCH_INTERVAL_MS = 1500;

export interface ShelfSink {
  addItem(text: string): void;
  addImageItem(dataUrl: string): void;
}

/**
 * One round per call. Rounds may overlap; the remembered counter makes a second one stop early.
 * Content that could not be read at all (gone, or marked secret) is asked for again next round.
 */
export function createClipboardWatcher(call: Call, sink: () => ShelfSink) {
  let lastSequence: number | null = null;
  let lastText = '';
  let lastHash = '';
  return async function round(): Promise<void> {
    let sequence: number;
    try {
      sequence = await call('get_clipboard_sequence');
    } catch {
      return;
    }
    if (sequence === lastSequence) return;
    lastSequence = sequence;
    let read = false;
    try {
      const text = await call('get_clipboard_text');
      read = true;
      if (text !== '' && text !== lastText) {
        lastText = text;
        lastHash = '';
        sink().addItem(text);
      }
    } catch {
      // No text: perhaps a picture.
    }
    try {
      const image = await call('get_clipboard_image');
      read = true;
      if (image.hash !== '' && image.hash !== lastHash) {
        lastHash = image.hash;
        lastText = '';
        sink().addImageItem(image.dataUrl);
      }
    } catch {
      // No picture.
    }
    if (!read) lastSequence = null;
  };
}
