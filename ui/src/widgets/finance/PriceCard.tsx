// One symbol's card: its state, the price counting to each new figure, the change, the range
// buttons and the chart.
import { ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { CountUpNumber } from '../CountUpNumber';
import { pricePrefix, rises, signed } from './chart';
import { RANGES, type Quote, type Range } from './quoteCache';
import { Sparkline } from './Sparkline';

export const RISE = '#34C759';
export const FALL = '#FF3B30';
export const CLOSED = '#FF9500';

export interface PriceCardProps {
  symbol: string;
  quote: Quote | undefined;
  range: Range;
  onRange(range: Range): void;
  loading: boolean;
  /** A range chosen a moment ago is still loading. */
  switching: boolean;
  hovered: number | null;
  onHover(index: number | null): void;
  width: number;
  /** Room kept below the content for the carousel's dots. */
  bottom: number;
}

const tint = (colour: string, alpha: string) => `${colour}${alpha}`;

export function PriceCard({ symbol, quote, range, onRange, loading, switching, hovered, onHover, width, bottom }: PriceCardProps) {
  const colour = rises(quote?.change) ? RISE : FALL;
  const frame = {
    width,
    padding: `10px 14px ${bottom}px`,
    color: ThemeColors.t0,
    fontFamily: ThemeFonts.ui,
  } as const;

  if (!quote) {
    return (
      <div data-card={symbol} className="flex h-full shrink-0 flex-col items-center justify-center" style={{ ...frame, gap: 4 }}>
        {loading ? (
          <span style={{ fontSize: ThemeTextSizes.md, color: ThemeColors.t1 }}>{`Loading ${symbol}…`}</span>
        ) : (
          <>
            <span style={{ fontSize: ThemeTextSizes.base, fontWeight: 700 }}>{symbol}</span>
            <span style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t2 }}>No data</span>
          </>
        )}
      </div>
    );
  }

  const closed = quote.marketState !== 'REGULAR';
  const prefix = pricePrefix(quote.currency);
  return (
    <div data-card={symbol} className="flex h-full shrink-0 flex-col" style={{ ...frame, gap: 5 }}>
      <div className="flex items-center" style={{ gap: 6 }}>
        <span style={{ fontSize: ThemeTextSizes.base, fontWeight: 700 }}>{symbol}</span>
        <span className="flex items-center" style={{ gap: 3, fontSize: ThemeTextSizes.label, fontWeight: 600, letterSpacing: '0.06em', color: closed ? CLOSED : RISE }}>
          <span style={{ width: 5, height: 5, borderRadius: 3, background: closed ? CLOSED : RISE }} />
          {closed ? 'CLOSED' : 'LIVE'}
        </span>
        {quote.exchange && (
          <span
            data-exchange
            className="truncate"
            style={{ maxWidth: 90, fontSize: ThemeTextSizes.label, fontWeight: 600, padding: '1px 5px', borderRadius: 4, color: colour, background: tint(colour, '1f') }}
          >
            {quote.exchange.toUpperCase()}
          </span>
        )}
      </div>
      <div className="flex items-baseline" style={{ gap: 7 }}>
        <CountUpNumber
          value={quote.price}
          duration={600}
          decimals={2}
          prefix={prefix}
          style={{ fontFamily: ThemeFonts.mono, fontSize: 20, fontWeight: 500, opacity: closed ? 0.6 : 1, fontVariantNumeric: 'tabular-nums' }}
        />
        <span data-change-pct style={{ fontSize: ThemeTextSizes.xs, fontWeight: 600, padding: '1px 5px', borderRadius: 4, color: colour, background: tint(colour, '1f') }}>
          {signed(quote.changePct, '%')}
        </span>
        <span data-change className="ml-auto" style={{ fontFamily: ThemeFonts.mono, fontSize: ThemeTextSizes.xs, color: colour }}>
          {signed(quote.change)}
        </span>
      </div>
      <div className="flex" style={{ gap: 3 }}>
        {RANGES.map(({ label, value }) => {
          const active = value === range;
          return (
            <button
              key={value}
              type="button"
              aria-pressed={active}
              className="border-0"
              style={{
                padding: '1px 6px',
                borderRadius: 5,
                fontSize: ThemeTextSizes.label,
                fontWeight: active ? 700 : 500,
                color: active ? colour : ThemeColors.t2,
                background: active ? tint(colour, '22') : 'transparent',
              }}
              onClick={() => onRange(value)}
            >
              {label}
            </button>
          );
        })}
      </div>
      <Sparkline
        quote={quote}
        range={range}
        colour={colour}
        prefix={prefix}
        hovered={hovered}
        onHover={onHover}
        dimmed={switching}
      />
    </div>
  );
}
