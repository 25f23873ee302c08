// What the shelf shows of an item: its kind of content, its age, and which items a search keeps.
import type { ClipboardItem } from '../../stores/clipboard';

export type ContentType = 'URL' | 'Email' | 'Path' | 'Code' | 'Text';

const CODE_MARKS = ['{', '}', ';', 'const ', 'let ', 'var ', 'function ', 'import ', '=>'];

export function contentType(text: string): ContentType {
  if (/^(https?:\/\/|www\.)/i.test(text)) return 'URL';
  if (/^[^\s@]+@[^\s@]*\.[^\s@]*$/.test(text.trim())) return 'Email';
  if (/^[A-Za-z]:\\/.test(text) || /^\/\S/.test(text)) return 'Path';
  if (CODE_MARKS.some((mark) => text.includes(mark)) || /\b(def|class) /.test(text)) return 'Code';
  return 'Text';
}

export const BADGE_COLOURS: Record<Exclude<ContentType, 'Text'> | 'Image', string> = {
  URL: '#4A9EFF',
  Email: '#FF5F57',
  Code: '#F5A623',
  Path: '#5AC8FA',
  Image: '#AF52DE',
};

export function ageText(now: number, timestamp: number): string {
  const seconds = Math.floor((now - timestamp) / 1000);
  if (seconds < 10) return 'now';
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h`;
}

/** Pinned first, then the rest, newest first in each; a search keeps matching texts only. */
export function shownItems(history: ClipboardItem[], query: string): ClipboardItem[] {
  const needle = query.trim().toLowerCase();
  const kept = needle
    ? history.filter((item) => item.type === 'text' && (item.text ?? '').toLowerCase().includes(needle))
    : history;
  return [...kept].sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.timestamp - a.timestamp);
}
