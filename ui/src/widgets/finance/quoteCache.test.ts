import { describe, expect, it } from 'vitest';

import type { Call, StockQuote } from '../../bridge';
import { QuoteCache, toQuote } from './quoteCache';

const quote = (symbol: string, extra: Partial<StockQuote> = {}): StockQuote => ({
  symbol,
  price: 10,
  prev_close: 8,
  change: 2,
  change_pct: 25,
  sparkline: [8, 9, 10],
  timestamps: [0, 60, 120],
  market_state: 'REGULAR',
  ...extra,
});

/** A core whose answers the test releases; each symbol answers a quote, null, or a failure. */
function core(answers: Record<string, StockQuote | null | 'fail'> = {}) {
  const asked: string[] = [];
  const waiting: (() => void)[] = [];
  const call = ((_cmd: string, { symbol, range }: { symbol: string; range: string }) => {
    asked.push(`${range}:${symbol}`);
    return new Promise((resolve, reject) => {
      waiting.push(() => {
        const a = symbol in answers ? answers[symbol] : quote(symbol);
        if (a === 'fail') reject('Command failed');
        else resolve(a);
      });
    });
  }) as unknown as Call;
  let now = 1_000_000;
  const cache = new QuoteCache(call, () => now);
  // Answers what was asked, and lets the fetch (and a waiting one's start) run on.
  const release = async () => {
    for (const go of waiting.splice(0)) go();
    await new Promise((resolve) => setTimeout(resolve));
  };
  return { cache, asked, release, later: (ms: number) => (now += ms) };
}

describe('the quote fetch', () => {
  it('keeps each symbol that answered; the error only when every one failed, first in symbol order', async () => {
    const one = core({ B: null });
    const fetched = one.cache.fetch(['A', 'B'], '1d');
    await one.release();
    await fetched;
    expect([...one.cache.entry('1d')!.quotes.keys()]).toEqual(['A']);
    expect(one.cache.error).toBe('');

    const all = core({ A: null, B: 'fail' });
    void all.cache.fetch(['B', 'A'], '1d');
    await all.release();
    expect(all.cache.error).toBe('B: Failed');
    void all.cache.fetch(['A', 'B'], '1d');
    all.later(60_000);
    void all.cache.fetch(['A', 'B'], '1d');
    await all.release();
    expect(all.cache.error).toBe('A: No data');
  });

  it('fetches again only for other symbols, or once the quotes are 60 s old, counted from the start of the fetch', async () => {
    const c = core();
    void c.cache.fetch(['A', 'B'], '1d');
    // The fetch takes 5 s; the refresh a minute after it began is due all the same.
    c.later(5000);
    await c.release();
    void c.cache.fetch(['B', 'A'], '1d');
    c.later(54_999);
    void c.cache.fetch(['A', 'B'], '1d');
    expect(c.asked).toEqual(['1d:A', '1d:B']);
    c.later(1);
    void c.cache.fetch(['A', 'B'], '1d');
    await c.release();
    void c.cache.fetch(['A'], '1d');
    await c.release();
    expect(c.asked).toEqual(['1d:A', '1d:B', '1d:A', '1d:B', '1d:A']);
  });

  it('runs one fetch at a time; the latest request made meanwhile runs once it is done', async () => {
    const c = core();
    const seen: boolean[] = [];
    c.cache.subscribe(() => seen.push(c.cache.loading));
    void c.cache.fetch(['A'], '1d');
    void c.cache.fetch(['A'], '1y');
    void c.cache.fetch(['A'], '5d');
    expect(c.cache.busyWith('5d')).toBe(true);
    expect(c.cache.busyWith('1y')).toBe(false);
    expect(c.asked).toEqual(['1d:A']);
    await c.release();
    expect(c.asked).toEqual(['1d:A', '5d:A']);
    await c.release();
    expect(c.cache.entry('5d')?.quotes.get('A')?.price).toBe(10);
    expect(c.cache.entry('1y')).toBeUndefined();
    expect(c.cache.busyWith('5d')).toBe(false);
    expect(seen.at(-1)).toBe(false);
  });
});

describe('a quote as the card holds it', () => {
  it('keeps a missing change as null, falls back to the price for the previous close, labels each point', () => {
    expect(toQuote(quote('A', { change_pct: null, prev_close: null, currency: 'EUR' }), '1d')).toMatchObject({
      changePct: null,
      prevClose: 10,
      currency: 'EUR',
      exchange: null,
      days: ['12:00 AM', '12:01 AM', '12:02 AM'],
    });
    expect(toQuote(quote('A', { price: null }), '1d')).toBeNull();
  });
});
