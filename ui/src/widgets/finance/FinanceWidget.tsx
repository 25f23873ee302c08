// The finance widget: one price card per stored symbol in a strip that swipes between them.
import { useEffect, useState } from 'react';

import { ThemeColors, ThemeTextSizes } from '../../shared/theme';
import { Card } from '../Card';
import { Carousel } from './Carousel';
import { PriceCard } from './PriceCard';
import { quoteCache, type QuoteCache, type Range } from './quoteCache';
import { useFinance } from './useFinance';

export default function FinanceWidget({ cache = quoteCache }: { cache?: QuoteCache }) {
  const [range, setRange] = useState<Range>('1d');
  // A chosen range counts as switching until its quotes are in.
  const [switching, setSwitching] = useState(false);
  const [index, setIndex] = useState(0);
  const [hover, setHover] = useState<{ symbol: string; index: number } | null>(null);
  const finance = useFinance(range, cache);
  const { symbols } = finance;

  // Read from the cache itself: the fetch for a new range starts in an effect of this same commit.
  useEffect(() => {
    if (switching && !cache.busyWith(range)) setSwitching(false);
  }, [cache, switching, finance.busy, range]);
  // Symbols removed under the current card: the last one left.
  const last = Math.max(symbols.length - 1, 0);
  useEffect(() => {
    if (index > last) setIndex(last);
  }, [index, last]);

  if (symbols.length === 0) {
    return (
      <Card widget="finance" style={{ alignItems: 'center', justifyContent: 'center' }}>
        <span style={{ fontSize: ThemeTextSizes.md, color: ThemeColors.t2 }}>No symbols added</span>
      </Card>
    );
  }

  const several = symbols.length >= 2;
  return (
    <Card widget="finance" style={{ padding: 0 }}>
      <Carousel count={symbols.length} index={Math.min(index, last)} onIndex={setIndex} onDragStart={() => setHover(null)}>
        {(width) =>
          symbols.map((symbol) => (
            <PriceCard
              key={symbol}
              symbol={symbol}
              quote={finance.quotes.get(symbol)}
              range={range}
              onRange={(next) => {
                if (next === range) return;
                setRange(next);
                setSwitching(true);
                setHover(null);
              }}
              loading={finance.loading}
              switching={switching && finance.busy}
              hovered={hover?.symbol === symbol ? hover.index : null}
              onHover={(i) => setHover(i === null ? null : { symbol, index: i })}
              width={width}
              bottom={several ? 22 : 8}
            />
          ))
        }
      </Carousel>
    </Card>
  );
}
