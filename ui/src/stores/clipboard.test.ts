import { beforeEach, describe, expect, it, vi } from 'vitest';

import { CLIPBOARD_KEY, createClipboardStore, CUT_MARK, MAX_TEXT } from './clipboard';

let store: ReturnType<typeof createClipboardStore>;
const texts = () => store.getState().history.map((i) => i.text ?? `[${i.type}]`);

beforeEach(() => {
  localStorage.clear();
  vi.useRealTimers();
  store = createClipboardStore();
});

describe('the clipboard history', () => {
  it('adds a copy once when it heads the list, and again after another', () => {
    const { addItem } = store.getState();
    addItem('A');
    addItem('A');
    expect(texts()).toEqual(['A']);
    addItem('B');
    addItem('A');
    expect(texts()).toEqual(['A', 'B', 'A']);
    store.getState().addImageItem('data:image/png;base64,AA');
    store.getState().addImageItem('data:image/png;base64,AA');
    expect(texts()).toEqual(['[image]', 'A', 'B', 'A']);
  });

  it('keeps pinned items first and beyond the limit and a clear', () => {
    const s = () => store.getState();
    s().addItem('keep');
    s().togglePin(s().history[0]!.id);
    s().addItem('keep');  // equal to the pinned first entry: not added
    expect(texts()).toEqual(['keep']);
    for (let i = 1; i <= 51; i++) s().addItem(`copy ${i}`);
    expect(texts()).toHaveLength(51);
    expect(texts()[0]).toBe('keep');
    expect(texts()[1]).toBe('copy 51');
    expect(texts()).not.toContain('copy 1');  // the 51st unpinned copy dropped the oldest
    s().clearAll();
    expect(texts()).toEqual(['keep']);
  });

  it('promotes to the head with a new time, pinned or not, and removes by id', () => {
    vi.useFakeTimers({ now: 1_000 });
    const s = () => store.getState();
    s().addItem('old');
    vi.setSystemTime(2_000);
    s().addItem('new');
    const old = s().history[1]!;
    vi.setSystemTime(3_000);
    s().promoteItem(old.id);
    expect(s().history[0]).toMatchObject({ text: 'old', timestamp: 3_000 });
    expect(old.id).toMatch(/^1000-[0-9a-z]{4}$/);
    s().removeItem(old.id);
    expect(texts()).toEqual(['new']);
  });

  it('stores the history without pictures and reads them back as expired', async () => {
    const s = () => store.getState();
    s().addItem('text');
    s().addImageItem('data:image/png;base64,AAAA');
    const record = JSON.parse(localStorage.getItem(CLIPBOARD_KEY)!);
    expect(Object.keys(record.state)).toEqual(['history']);
    expect(JSON.stringify(record)).not.toContain('data:image');
    const later = createClipboardStore();
    await later.persist.rehydrate();
    expect(later.getState().history.map((i) => [i.type, i.text, i.imageDataUrl])).toEqual([
      ['image', undefined, undefined],
      ['text', 'text', undefined],
    ]);
  });

  it('keeps a huge copy cut short, so the record stays small', async () => {
    store.getState().addItem('x'.repeat(MAX_TEXT * 4));
    const kept = store.getState().history[0]!.text!;
    expect(kept).toHaveLength(MAX_TEXT + 1);
    expect(kept.endsWith(CUT_MARK)).toBe(true);
    expect(localStorage.getItem(CLIPBOARD_KEY)!.length).toBeLessThan(MAX_TEXT + 1000);
    // A surrogate pair at the cut is not split.
    store.getState().addItem('a'.repeat(MAX_TEXT - 1) + '😀😀');
    expect(store.getState().history[0]!.text).toBe('a'.repeat(MAX_TEXT - 1) + CUT_MARK);
  });

  it('drops stored entries it cannot read', async () => {
    localStorage.setItem(CLIPBOARD_KEY, JSON.stringify({
      state: { history: [{ id: 'a', type: 'text', text: 'ok', timestamp: 1, pinned: true }, { id: 3 }, 'x',
        { id: 'b', type: 'video', timestamp: 1 }] },
      version: 0,
    }));
    const later = createClipboardStore();
    await later.persist.rehydrate();
    expect(later.getState().history).toEqual([{ id: 'a', type: 'text', text: 'ok', timestamp: 1, pinned: true }]);
  });
});
