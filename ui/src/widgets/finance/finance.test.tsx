import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import type { StockQuote } from '../../bridge';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { createFinanceStore, sanitiseFinance, useFinanceStore } from '../../stores/finance';
import { button, click, mount, settle, unmountAll } from '../../testing';
import { snapTarget, wheelDirection } from './carousel';
import FinanceWidget from './FinanceWidget';
import { QuoteCache } from './quoteCache';

describe('the finance store', () => {
  beforeEach(() => localStorage.clear());

  it('upper-cases what it adds, and adds nothing twice or past five', () => {
    const store = createFinanceStore();
    store.getState().addSymbol('aapl');
    store.getState().addSymbol('AAPL');
    for (const s of ['msft', 'nvda', '^gspc', 'btc-usd', 'ibm']) store.getState().addSymbol(s);
    expect(store.getState().symbols).toEqual(['TSLA', 'AAPL', 'MSFT', 'NVDA', '^GSPC']);
    store.getState().removeSymbol('MSFT');
    expect(store.getState().symbols).toEqual(['TSLA', 'AAPL', 'NVDA', '^GSPC']);
  });

  it('loads stored symbols by the same rules', () => {
    expect(sanitiseFinance({ symbols: ['aapl', 'AAPL', 7, ' msft ', '', 'A', 'B', 'C', 'D'] })).toEqual({
      symbols: ['AAPL', 'MSFT', 'A', 'B', 'C'],
    });
    expect(sanitiseFinance({ symbols: 'AAPL' })).toEqual({});
  });
});

describe('the carousel', () => {
  it.each([
    ['a short drag stays', 0, -40, 0, 0],
    ['past a fifth of the width goes on', 0, -49, 0, 1],
    ['a flick goes on however short', 1, -5, -141, 2],
    ['a flick back', 1, 5, 141, 0],
    ['never before the first', 0, 80, 300, 0],
    ['never past the last', 2, -200, -500, 2],
  ])('%s', (_, index, offset, velocity, target) => {
    expect(snapTarget(index, offset, velocity, 240, 3)).toBe(target);
  });

  it('needs at least 18 px on a narrow strip', () => {
    expect(snapTarget(0, -17, 0, 60, 2)).toBe(0);
    expect(snapTarget(0, -19, 0, 60, 2)).toBe(1);
  });

  it.each([
    [10, 2, 1],
    [-10, 2, -1],
    [7, 0, 0],
    [10, 12, 0],
  ])('a wheel of %d across, %d down steps %d', (dx, dy, step) => expect(wheelDirection(dx, dy)).toBe(step));
});

describe('the finance widget', () => {
  let fake: FakeBridge;
  let cache: QuoteCache;
  const width = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth')!;
  beforeAll(() => Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 240 }));
  afterAll(() => Object.defineProperty(HTMLElement.prototype, 'clientWidth', width));
  beforeEach(() => {
    localStorage.clear();
    fake = installFakeBridge();
    cache = new QuoteCache();
  });
  afterEach(async () => {
    await unmountAll();
    removeFakeBridge();
  });

  const quote = (symbol: string, extra: Partial<StockQuote> = {}): StockQuote => ({
    symbol,
    price: 100,
    prev_close: 0,
    change: 100,
    change_pct: null,
    sparkline: [1, 2, 3],
    timestamps: [0, 60, 120],
    market_state: 'REGULAR',
    ...extra,
  });
  const cards = (host: HTMLElement) => [...host.querySelectorAll('[data-card]')].map((c) => c.textContent);

  it('shows a card per symbol: "No data" for one that failed, "—" for a change the core could not give', async () => {
    useFinanceStore.setState({ symbols: ['AAPL', 'BAD'] });
    fake.answer('fetch_stock_quote', ({ symbol }) => (symbol === 'AAPL' ? quote('AAPL', { currency: 'USD' }) : null));
    const m = await mount(<FinanceWidget cache={cache} />);
    await settle();
    const [good, bad] = cards(m.host);
    expect(good).toContain('$100.00');
    expect(m.text('[data-change-pct]')).toBe('—');
    expect(bad).toBe('BADNo data');
    expect(cache.error).toBe('');
  });

  it('shows "No symbols added" without asking the core', async () => {
    useFinanceStore.setState({ symbols: [] });
    const m = await mount(<FinanceWidget cache={cache} />);
    expect(m.host.textContent).toBe('No symbols added');
    expect(fake.calls).toEqual([]);
  });

  it('fetches a range chosen during a refresh once the refresh is done', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    useFinanceStore.setState({ symbols: ['AAPL'] });
    let slow: (() => void) | null = null;
    fake.answer('fetch_stock_quote', ({ range }) => {
      const answer = quote('AAPL', { price: range === '1y' ? 20 : 10 });
      // From the second 1d fetch on, the answer takes until the test gives it.
      if (range !== '1d' || fake.argsOf('fetch_stock_quote').length === 1) return answer;
      return new Promise((resolve) => (slow = () => resolve(answer)));
    });
    const m = await mount(<FinanceWidget cache={cache} />);
    await settle();
    expect(cards(m.host)[0]).toContain('10.00');
    await settle(() => vi.advanceTimersByTimeAsync(60_000));
    expect(slow).not.toBeNull();
    await click(button(m.host, '1Y'));
    expect(cards(m.host)).toEqual(['Loading AAPL…']);
    expect(fake.argsOf('fetch_stock_quote')).toHaveLength(2);
    await settle(slow!);
    expect(fake.argsOf('fetch_stock_quote').at(-1)).toEqual({ symbol: 'AAPL', range: '1y' });
    // No currency named: no sign either.
    expect(cards(m.host)[0]).toContain('LIVE20.00');
    vi.useRealTimers();
  });

  it('moves to the last card left when the shown one is removed', async () => {
    useFinanceStore.setState({ symbols: ['A', 'B', 'C'] });
    fake.answer('fetch_stock_quote', ({ symbol }) => quote(symbol));
    const m = await mount(<FinanceWidget cache={cache} />);
    await click(button(m.host, 'Card 3'));
    expect(m.host.querySelector('[aria-current="true"]')?.getAttribute('aria-label')).toBe('Card 3');
    await settle(() => useFinanceStore.getState().removeSymbol('C'));
    expect(m.host.querySelector('[aria-current="true"]')?.getAttribute('aria-label')).toBe('Card 2');
  });
});
