// The one-time prompt to rate a store copy: after a week, five days of use and ten minutes of
// this run, at a quiet moment.
import type { Stop, TaskContext } from './context';
import { every, isNum, isObject } from './context';

export const RATE_KEY = 'tirvane-rate-prompt-v1';
export const RATE_CHECK_MS = 60_000;
const DAY_MS = 86_400_000;
const KEEP_DAYS = 30;

export interface RateRecord {
  firstRunAt: number | null;
  usageDays: string[];
  done: boolean;
}

export interface RatingDeps extends TaskContext {
  storage(): Storage;
  /** Opens the store's review page. */
  openReview(): void;
  alertShown(): boolean;
  expanded(): boolean;
}

const localDay = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

export function readRateRecord(storage: Storage): RateRecord {
  const empty: RateRecord = { firstRunAt: null, usageDays: [], done: false };
  try {
    const parsed: unknown = JSON.parse(storage.getItem(RATE_KEY) ?? 'null');
    const state = isObject(parsed) && isObject(parsed.state) ? parsed.state : null;
    if (!state) return empty;
    return {
      firstRunAt: isNum(state.firstRunAt) ? state.firstRunAt : null,
      usageDays: Array.isArray(state.usageDays) ? state.usageDays.filter((d): d is string => typeof d === 'string').slice(-KEEP_DAYS) : [],
      done: state.done === true,
    };
  } catch {
    return empty;
  }
}

function writeRateRecord(storage: Storage, record: RateRecord): void {
  try {
    storage.setItem(RATE_KEY, JSON.stringify({ state: record, version: 1 }));
  } catch {
    // Remembered for this run only.
  }
}

/** Whether the prompt may show now; `fullscreen` is the core's answer. */
export function rateDue(record: RateRecord, now: number, startedAt: number, quiet: boolean): boolean {
  return (
    !record.done &&
    record.firstRunAt !== null &&
    now - record.firstRunAt >= 7 * DAY_MS &&
    new Set(record.usageDays).size >= 5 &&
    now - startedAt >= 10 * 60_000 &&
    quiet
  );
}

export function startRatingTask(deps: RatingDeps): Stop {
  let stopped = false;
  let stopTimer: Stop = () => {};
  let unregister: Stop = () => {};
  const startedAt = deps.now();
  deps.call('install_kind').then(
    (kind) => {
      if (stopped || kind !== 'store') return;
      const storage = deps.storage();
      const record = readRateRecord(storage);
      record.firstRunAt ??= deps.now();
      const today = localDay(deps.now());
      if (!record.usageDays.includes(today)) record.usageDays = [...record.usageDays, today].slice(-KEEP_DAYS);
      writeRateRecord(storage, record);
      unregister = deps.actions.register('ratePrompt', (action) => {
        if (action === 'rate') deps.openReview();
      });
      stopTimer = every(RATE_CHECK_MS, () => {
        void deps.call('fullscreen_app_active').then(
          (v) => v === true,
          () => false,
        ).then((fullscreen) => {
          const current = readRateRecord(storage);
          if (stopped || !rateDue(current, deps.now(), startedAt, !deps.alertShown() && !deps.expanded() && !fullscreen)) return;
          writeRateRecord(storage, { ...current, done: true });
          deps.enqueue({
            type: 'alert',
            id: `rate-prompt-${deps.now()}`,
            kind: 'ratePrompt',
            label: 'TIRVANE',
            hero: 'Enjoying it?',
            heroKind: 'text',
            sub: 'A Store rating helps other people find it.',
            accent: '#F5A623',
            glyph: { kind: 'star' },
            actions: [
              { id: 'rate', label: 'Rate in the Store', primary: true },
              { id: 'later', label: 'Not now' },
            ],
            ttl: 20_000,
          });
        });
      });
    },
    () => {},
  );
  return () => {
    stopped = true;
    stopTimer();
    unregister();
  };
}
