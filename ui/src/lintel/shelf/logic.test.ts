import { describe, expect, it } from 'vitest';

import type { ClipboardItem } from '../../stores/clipboard';
import { ageText, contentType, shownItems } from './logic';

describe('the shelf', () => {
  it.each([
    ['https://example.com/x', 'URL'],
    ['HTTP://EXAMPLE.COM', 'URL'],
    ['www.example.com', 'URL'],
    ['  someone@example.com ', 'Email'],
    ['a@b@c.d', 'Text'],
    ['user@localhost', 'Text'],
    ['C:\\Users\\me', 'Path'],
    ['/home/me/notes.txt', 'Path'],
    ['/ alone', 'Text'],
    ['const x = 1', 'Code'],
    ['a => b', 'Code'],
    ['def main():', 'Code'],
    ['class Foo:', 'Code'],
    ['undefined behaviour', 'Text'],
    ['first class ticket', 'Code'],
    ['plain words here', 'Text'],
  ])('reads %j as %s', (text, type) => {
    expect(contentType(text)).toBe(type);
  });

  it.each([
    [0, 'now'],
    [9_999, 'now'],
    [10_000, '10s'],
    [59_999, '59s'],
    [60_000, '1m'],
    [3_599_999, '59m'],
    [3_600_000, '1h'],
    [90_000_000, '25h'],
  ])('ages %i ms as %s', (ms, text) => {
    expect(ageText(1_000_000_000 + ms, 1_000_000_000)).toBe(text);
  });

  it('orders pinned first, newest first, and a search keeps matching texts only', () => {
    const item = (id: string, type: 'text' | 'image', timestamp: number, pinned = false, text?: string): ClipboardItem =>
      ({ id, type, timestamp, pinned, text });
    const history = [item('a', 'text', 3, false, 'Alpha'), item('p', 'text', 1, true, 'pinned'),
      item('i', 'image', 5), item('b', 'text', 4, false, 'beta ALPHA')];
    expect(shownItems(history, '').map((i) => i.id)).toEqual(['p', 'i', 'b', 'a']);
    expect(shownItems(history, '  alpha ').map((i) => i.id)).toEqual(['b', 'a']);
    expect(shownItems(history, '   ').map((i) => i.id)).toEqual(['p', 'i', 'b', 'a']);
    expect(shownItems(history, 'zzz')).toEqual([]);
  });
});
