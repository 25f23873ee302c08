// Local calendar dates as "YYYY-MM-DD" keys, the quick-add parser and the due labels.

const pad = (n: number) => String(n).padStart(2, '0');

/** The local calendar date of `at`. */
export const dateKey = (at: Date) => `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;

/** The local date `days` calendar days after `at`'s, whatever the clock changes in between. */
export const addDays = (at: Date, days: number) => dateKey(new Date(at.getFullYear(), at.getMonth(), at.getDate() + days));

/** The local date of a key, or null when the key names no such day. */
export function keyDate(key: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];
const SHORT_DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

/** A due word ("tomorrow", "fri", "2025-03-07") as a date key, else null. */
export function dueWord(word: string, now: Date): string | null {
  const w = word.toLowerCase().replace(/[.,!?]+$/, '');
  if (w === 'today') return dateKey(now);
  if (w === 'tomorrow' || w === 'tmrw') return addDays(now, 1);
  if (/^\d{4}-\d{2}-\d{2}$/.test(w)) return keyDate(w) ? w : null;
  const day = WEEKDAYS.findIndex((name) => w === name || w === name.slice(0, 3));
  if (day < 0) return null;
  // Strictly after today: today's own weekday means next week's.
  return addDays(now, ((day - now.getDay() + 6) % 7) + 1);
}

export interface QuickAdd {
  text: string;
  tags: string[];
  due?: string;
}

export const MAX_TEXT = 200;
const TAG = /^#([A-Za-z0-9_-]+)$/;
const COUNT = /^\d{1,3}$/;

/** Cuts to `max` characters without splitting one. */
export const cutText = (text: string, max: number) => Array.from(text).slice(0, max).join('');

/** "buy milk #home tomorrow" → the text, the tag names and the due day. */
export function parseQuickAdd(line: string, now: Date): QuickAdd {
  const words = line.trim().split(/\s+/).filter(Boolean);
  const text: string[] = [];
  const tags: string[] = [];
  let due: string | undefined;
  for (let i = 0; i < words.length; i++) {
    const word = words[i]!;
    const tag = TAG.exec(word);
    if (tag) {
      const name = tag[1]!.toLowerCase();
      if (!tags.includes(name)) tags.push(name);
      continue;
    }
    if (due === undefined) {
      const next = words[i + 1] ?? '';
      if (word.toLowerCase() === 'in') {
        const joined = /^(\d{1,3})(d|day|days)$/i.exec(next);
        if (joined) {
          due = addDays(now, Number(joined[1]));
          i += 1;
          continue;
        }
        if (COUNT.test(next) && /^days?$/i.test(words[i + 2] ?? '')) {
          due = addDays(now, Number(next));
          i += 2;
          continue;
        }
      }
      const day = dueWord(word, now);
      if (day) {
        due = day;
        continue;
      }
    }
    text.push(word);
  }
  const parsed: QuickAdd = { text: cutText(text.join(' '), MAX_TEXT).trim(), tags };
  if (due !== undefined) parsed.due = due;
  return parsed;
}

export type DueTone = 'today' | 'overdue' | 'plain';

export function dueLabel(due: string, now: Date): { text: string; tone: DueTone } {
  const today = dateKey(now);
  if (due === today) return { text: 'Today', tone: 'today' };
  if (due < today) return { text: 'Overdue', tone: 'overdue' };
  if (due === addDays(now, 1)) return { text: 'Tomorrow', tone: 'plain' };
  const date = keyDate(due);
  return { text: date ? `${SHORT_DAYS[date.getDay()]} ${date.getDate()}` : due, tone: 'plain' };
}
