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
  // Both asked at once, one wake of the core for the two; taken in the order text, picture.
  const read = () => Promise.allSettled([call('get_clipboard_text'), call('get_clipboard_image')]);
  let rounds = 0;
  return async function round(): Promise<void> {
    // With no number remembered a lone round reads whatever the number is: all three at once.
    const early = lastSequence === null && rounds === 0 ? read() : null;
    let sequence: number;
    rounds += 1;
    try {
      sequence = await call('get_clipboard_sequence');
    } catch {
      return;
    } finally {
      rounds -= 1;
    }
    if (sequence === lastSequence) return;
    lastSequence = sequence;
    const [text, image] = await (early ?? read());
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
    if (text.status === 'rejected' && image.status === 'rejected') lastSequence = null;
  };
}
