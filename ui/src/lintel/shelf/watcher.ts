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
    // Both asked at once, one wake of the core for the two; taken in the order text, picture.
    const [text, image] = await Promise.allSettled([call('get_clipboard_text'), call('get_clipboard_image')]);
    if (text.status === 'fulfilled' && text.value !== '' && text.value !== lastText) {
      lastText = text.value;
      lastHash = '';
      sink().addItem(text.value);
    }
    if (image.status === 'fulfilled' && image.value.hash !== '' && image.value.hash !== lastHash) {
      lastHash = image.value.hash;
      lastText = '';
      sink().addImageItem(image.value.dataUrl);
    }
    const read = text.status === 'fulfilled' || image.status === 'fulfilled';
    if (!read) lastSequence = null;
  };
}
