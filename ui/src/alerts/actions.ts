// What an alert's buttons do, looked up by the alert's kind.
import type { AlertItem, AlertItemKind } from './types';

export type AlertCallback = (actionId: string, item: AlertItem) => void;

export interface CallbackOptions {
  /**
   * Whether the buttons of a settings-window sample run it too. Off unless asked for, so that a
   * sample never installs an update, dismisses a version or opens a rating.
   */
  inPreview?: boolean;
}

interface Entry {
  callback: AlertCallback;
  inPreview: boolean;
}

export class AlertActionRegistry {
  private readonly entries = new Map<AlertItemKind, Entry>();

  /** A later registration for the kind replaces the earlier. Returns the unregister function. */
  register(kind: AlertItemKind, callback: AlertCallback, options: CallbackOptions = {}): () => void {
    this.entries.set(kind, { callback, inPreview: options.inPreview ?? false });
    return () => {
      // Only while it is still ours: a newer producer's callback stays.
      if (this.entries.get(kind)?.callback === callback) this.entries.delete(kind);
    };
  }

  /** A failing callback is swallowed: the card dismisses its alert all the same. */
  run(kind: AlertItemKind, actionId: string, item: AlertItem): void {
    const entry = this.entries.get(kind);
    if (!entry || (item.preview && !entry.inPreview)) return;
    try {
      entry.callback(actionId, item);
    } catch (err) {
      console.warn(`alert action ${kind}/${actionId} failed:`, err);
    }
  }
}

export const alertActions = new AlertActionRegistry();
