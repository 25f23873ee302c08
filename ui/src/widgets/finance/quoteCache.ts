// The quotes of the page, per range, shared by every finance view and the start-up prefetch.
import { call as coreCall, type Call, type StockQuote } from '../../bridge';
import { axisLabel } from './chart';

export const RANGES = [
  { label: '1D', value: '1d' },
  { label: '5D', value: '5d' },
  { label: '1M', value: '1mo' },
  { label: '3M', value: '3mo' },
  { label: '1Y', value: '1y' },
] as const;
export type Range = (typeof RANGES)[number]['value'];

/** Quotes are reused this long. */
export const QUOTE_MAX_AGE_MS = 60_000;

export interface Quote {
  symbol: string;
  price: number;
  prevClose: number;
  change: number | null;
  changePct: number | null;
  sparkline: number[];
  timestamps: number[];
  /** One axis label per point. */
  days: string[];
  marketState: string;
  currency: string | null;
  exchange: string | null;
}

const finiteOr = <T>(n: unknown, otherwise: T): number | T =>
  typeof n === 'number' && Number.isFinite(n) ? n : otherwise;

/** The core's answer as the card holds it; null when it carries no price. */
export function toQuote(answer: StockQuote, range: string): Quote | null {
  const price = finiteOr(answer.price, null);
  if (price === null) return null;
  const points = (answer.sparkline ?? []).flatMap((v, i) =>
    typeof v === 'number' && Number.isFinite(v) ? [{ v, t: finiteOr(answer.timestamps?.[i], 0) }] : [],
  );
  return {
    symbol: answer.symbol,
    price,
    prevClose: finiteOr(answer.prev_close, price),
    change: finiteOr(answer.change, null),
    changePct: finiteOr(answer.change_pct, null),
    sparkline: points.map((p) => p.v),
    timestamps: points.map((p) => p.t),
    days: points.map((p) => axisLabel(p.t, range)),
    marketState: answer.market_state || 'REGULAR',
    currency: answer.currency || null,
    exchange: answer.exchange || null,
  };
}

export interface RangeEntry {
  quotes: ReadonlyMap<string, Quote>;
  /** When the fetch that filled it began. */
  lastFetch: number;
  /** The fetched symbols, sorted and joined with ",". */
  symbols: string;
}

interface Request {
  symbols: readonly string[];
  range: Range;
}

const joined = (symbols: readonly string[]) => [...symbols].sort().join(',');

export class QuoteCache {
  loading = false;
  error = '';
  private readonly entries = new Map<string, RangeEntry>();
  private running: Request | null = null;
  // The latest request made while one ran; it runs once that one is done.
  private pending: Request | null = null;
  private readonly listeners = new Set<() => void>();
  private version = 0;

  constructor(
    private readonly call: Call = coreCall,
    private readonly now: () => number = () => Date.now(),
  ) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  /** Changes with every change, for views that render from the cache. */
  snapshot = () => this.version;

  entry(range: string): RangeEntry | undefined {
    return this.entries.get(range);
  }

  /** A fetch for the range is running or waiting its turn. */
  busyWith(range: string): boolean {
    return this.running?.range === range || this.pending?.range === range;
  }

  /**
   * Fetches the range's quotes unless the ones held are for the same symbols and fresh. One fetch
   * runs at a time: asked while one runs, the request waits, and a later one takes its place.
   */
  async fetch(symbols: readonly string[], range: Range): Promise<void> {
    if (symbols.length === 0) return;
    if (this.running) {
      this.pending = { symbols: [...symbols], range };
      this.notify();
      return;
    }
    const key = joined(symbols);
    // Stamped at the start, so a refresh every 60 s finds the entry due.
    const startedAt = this.now();
    const held = this.entries.get(range);
    if (held && held.symbols === key && startedAt - held.lastFetch < QUOTE_MAX_AGE_MS) return;

    this.running = { symbols, range };
    this.loading = true;
    this.notify();
    const answers = await Promise.allSettled(
      symbols.map((symbol) => this.call('fetch_stock_quote', { symbol, range })),
    );
    const quotes = new Map<string, Quote>();
    let firstFailure = '';
    answers.forEach((answer, i) => {
      const symbol = symbols[i]!;
      const quote = answer.status === 'fulfilled' && answer.value ? toQuote(answer.value, range) : null;
      if (quote) quotes.set(symbol, quote);
      else if (!firstFailure) firstFailure = `${symbol}: ${answer.status === 'rejected' ? 'Failed' : 'No data'}`;
    });
    this.entries.set(range, { quotes, lastFetch: startedAt, symbols: key });
    this.error = quotes.size === 0 ? firstFailure : '';
    this.loading = false;
    this.running = null;
    const next = this.pending;
    this.pending = null;
    this.notify();
    if (next) await this.fetch(next.symbols, next.range);
  }

  private notify() {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

export const quoteCache = new QuoteCache();

/** The start-up prefetch's way in: a fetch without a view. */
export const triggerFinanceFetch = (symbols: readonly string[], range: Range) =>
  quoteCache.fetch(symbols, range);
