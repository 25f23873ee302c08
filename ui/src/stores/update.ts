// The updater's state, one per window: the settings window's updates section and the lintel's
// update schedule read it; the tray's update item follows it.
import { create } from 'zustand';

import { call as bridgeCall, type Call } from '../bridge/commands';
import { checkForUpdate, type Update } from '../bridge/updater';

export type UpdateStatus =
  | 'idle'
  | 'checking'
  | 'available'
  | 'upToDate'
  | 'downloading'
  | 'installing'
  | 'error';

export const DISMISSED_KEY = 'tirvane-update-dismissed';

export interface UpdateState {
  supported: boolean;
  status: UpdateStatus;
  version?: string;
  notes?: string;
  progress?: number;
  error?: string;
  lastChecked?: number;
  dismissedVersion?: string;
  shouldAlert: boolean;
  check(options?: { background?: boolean }): Promise<void>;
  install(): Promise<void>;
  dismiss(): void;
}

const textOf = (err: unknown) =>
  typeof err === 'string' ? err : err instanceof Error ? err.message : err == null ? '' : String(err);

/** The user's words for an updater failure. */
export function updateErrorText(err: unknown): string {
  const message = textOf(err);
  const lower = message.toLowerCase();
  if (lower.includes('signature') || lower.includes('minisign')) {
    return "This update isn't signed by Tirvane, so it wasn't installed";
  }
  if (['error sending request', 'dns', 'connect', 'timed out', 'network', 'offline'].some((w) => lower.includes(w))) {
    return "You're offline or GitHub is unreachable";
  }
  return message || 'Something went wrong while updating';
}

function readDismissed(): string | undefined {
  try {
    return localStorage.getItem(DISMISSED_KEY) ?? undefined;
  } catch {
    return undefined;
  }
}

const alertDue = (s: Pick<UpdateState, 'status' | 'version' | 'dismissedVersion'>) =>
  s.status === 'available' && !!s.version && s.version !== s.dismissedVersion;

export function createUpdateStore(call: Call = bridgeCall, now: () => number = Date.now) {
  let handle: Update | null = null;
  let supportedAnswer: Promise<boolean> | null = null;
  let running: Promise<void> | null = null;

  const isSupported = () =>
    (supportedAnswer ??= call('install_kind').then(
      (kind) => kind !== 'store',
      () => true,
    ));

  return create<UpdateState>()((rawSet, get) => {
    // shouldAlert follows every change.
    const set = (patch: Partial<UpdateState>) =>
      rawSet((s) => {
        const next = { ...s, ...patch };
        return { ...patch, shouldAlert: alertDue(next) };
      });
    const keep = (found: Update | null) => {
      if (handle && handle !== found) void handle.close().catch(() => {});
      handle = found;
    };

    const run = async (background: boolean) => {
      const supported = await isSupported();
      set({ supported });
      if (!supported) return;
      const { status } = get();
      if (status === 'downloading' || status === 'installing') return;
      if (!background) set({ status: 'checking', error: undefined });
      try {
        const found = await checkForUpdate(call);
        keep(found);
        if (found) {
          set({ status: 'available', version: found.version, notes: found.body, lastChecked: now(), error: undefined });
          void call('set_update_tray', { version: found.version }).catch(() => {});
        } else {
          set({ status: 'upToDate', version: undefined, notes: undefined, error: undefined, lastChecked: now() });
          void call('set_update_tray', { version: null }).catch(() => {});
        }
      } catch (err) {
        if (!background) set({ status: 'error', error: updateErrorText(err) });
      }
    };

    const dismissedVersion = readDismissed();
    return {
      supported: true,
      status: 'idle',
      dismissedVersion,
      shouldAlert: false,
      check: ({ background = false } = {}) => {
        running ??= run(background).finally(() => {
          running = null;
        });
        return running;
      },
      install: async () => {
        const supported = await isSupported();
        set({ supported });
        if (!supported || get().status !== 'available' || !handle) return;
        set({ status: 'downloading', progress: 0, error: undefined });
        let total = 0;
        let received = 0;
        try {
          await handle.downloadAndInstall((event) => {
            if (event.event === 'Started') {
              total = event.data.contentLength || 0;
            } else if (event.event === 'Progress') {
              received += event.data.chunkLength;
              set({ progress: total > 0 ? Math.min(1, received / total) : 0 });
            } else {
              set({ status: 'installing', progress: 1 });
            }
          });
          set({ status: 'installing', progress: 1 });
        } catch (err) {
          set({ status: 'error', error: updateErrorText(err), progress: undefined });
        }
      },
      dismiss: () => {
        const { version } = get();
        if (!version) return;
        set({ dismissedVersion: version });
        try {
          localStorage.setItem(DISMISSED_KEY, version);
        } catch {
          // Private mode or a full quota: remembered for this page only.
        }
      },
    };
  });
}

export const useUpdateStore = createUpdateStore();

export const FIRST_CHECK_MS = 10_000;
export const CHECK_EVERY_MS = 21_600_000;

/** The lintel's update schedule: a background check 10 s after start and every 6 hours, and
 * an install when the tray's update item is chosen. Returns the stopper. */
export function startUpdateSchedule(
  store: typeof useUpdateStore,
  listen: (event: string, handler: () => void) => Promise<() => void>,
): () => void {
  let interval: ReturnType<typeof setInterval> | undefined;
  const first = setTimeout(() => {
    void store.getState().check({ background: true });
    interval = setInterval(() => void store.getState().check({ background: true }), CHECK_EVERY_MS);
  }, FIRST_CHECK_MS);
  const unlisten = listen('tray-update-clicked', () => void store.getState().install());
  return () => {
    clearTimeout(first);
    if (interval) clearInterval(interval);
    void unlisten.then((stop) => stop());
  };
}
