import { beforeEach, describe, expect, it } from 'vitest';

import { UP_NEXT_KEY, useUpNextQueue } from './upNext';

beforeEach(() => useUpNextQueue.getState().clearQueue());

describe('the up-next queue', () => {
  it('adds each id once, removes, pops in order and keeps its entries in web storage', () => {
    const q = () => useUpNextQueue.getState();
    q().addToQueue({ id: 'a', title: 'A' });
    q().addToQueue({ id: 'b' });
    q().addToQueue({ id: 'a', title: 'again' });
    expect(q().items).toEqual([{ id: 'a', title: 'A' }, { id: 'b' }]);
    expect(JSON.parse(localStorage.getItem(UP_NEXT_KEY)!)).toEqual({
      state: { items: [{ id: 'a', title: 'A' }, { id: 'b' }] },
      version: 0,
    });
    expect(q().popNext()).toEqual({ id: 'a', title: 'A' });
    q().removeFromQueue('b');
    expect(q().popNext()).toBeUndefined();
  });

  it('reads back only entries that carry an id', async () => {
    localStorage.setItem(UP_NEXT_KEY, JSON.stringify({ state: { items: [{ id: 'x' }, { title: 'no id' }, 3] }, version: 0 }));
    await useUpNextQueue.persist.rehydrate();
    expect(useUpNextQueue.getState().items).toEqual([{ id: 'x' }]);
  });
});
