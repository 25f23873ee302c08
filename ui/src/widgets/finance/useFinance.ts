// A finance view's access to the page's quotes: fetched when the symbols or the range change and
// every 60 s while mounted.
import { useCallback, useEffect, useSyncExternalStore } from 'react';

import { MAX_SYMBOLS, useFinanceStore } from '../../stores/finance';
import { useRepeatingTimer } from '../useRepeatingTimer';
import { QUOTE_MAX_AGE_MS, quoteCache, type Quote, type QuoteCache, type Range } from './quoteCache';

const NO_QUOTES: ReadonlyMap<string, Quote> = new Map();

export interface FinanceView {
  symbols: string[];
  quotes: ReadonlyMap<string, Quote>;
  /** A fetch runs and the range has no quotes yet. */
  loading: boolean;
  error: string;
  /** A fetch for this range runs or waits its turn. */
  busy: boolean;
  refresh(): void;
}

export function useFinance(range: Range = '1d', cache: QuoteCache = quoteCache): FinanceView {
  useSyncExternalStore(cache.subscribe, cache.snapshot);
  const stored = useFinanceStore((s) => s.symbols);
  const key = stored.slice(0, MAX_SYMBOLS).join(',');
  const refresh = useCallback(() => {
    const symbols = key ? key.split(',') : [];
    if (symbols.length > 0) void cache.fetch(symbols, range);
  }, [cache, key, range]);
  useEffect(refresh, [refresh]);
  useRepeatingTimer(refresh, QUOTE_MAX_AGE_MS);

  const quotes = cache.entry(range)?.quotes ?? NO_QUOTES;
  return {
    symbols: key ? key.split(',') : [],
    quotes,
    loading: cache.loading && quotes.size === 0,
    error: cache.error,
    busy: cache.busyWith(range),
    refresh,
  };
}
