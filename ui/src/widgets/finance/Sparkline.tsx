// The price chart: an eased line that draws itself, a fading area under it, the hovered point
// with its tooltip, the live marker while the market is open, and the axis labels.
import { m } from 'motion/react';
import { useId, useRef } from 'react';

import { ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { areaPath, CHART_H, CHART_W, chartPoints, labelIndices, linePath, nearestIndex, tooltipCentre } from './chart';
import type { Quote } from './quoteCache';

export interface SparklineProps {
  quote: Quote;
  range: string;
  colour: string;
  /** Currency sign before prices. */
  prefix: string;
  hovered: number | null;
  onHover(index: number | null): void;
  dimmed: boolean;
}

const pct = (v: number, of: number) => `${(v / of) * 100}%`;

export function Sparkline({ quote, range, colour, prefix, hovered, onHover, dimmed }: SparklineProps) {
  const id = useId().replace(/[^A-Za-z0-9_-]/g, '');
  const area = useRef<HTMLDivElement>(null);
  const points = chartPoints(quote.sparkline);
  if (points.length < 2) return <div className="flex-1" />;
  const last = points[points.length - 1]!;
  const live = quote.marketState === 'REGULAR' && hovered === null;
  const spot = hovered === null ? null : points[hovered];
  const labels = labelIndices(points.length);

  const pick = (clientX: number) => {
    const box = area.current?.getBoundingClientRect();
    if (!box || box.width <= 0) return;
    onHover(nearestIndex(points, ((clientX - box.left) / box.width) * CHART_W));
  };

  // The tooltip stays 28 px inside the card, whose padding the chart's box sits in.
  const tooltipLeft = () => {
    const node = area.current;
    const card = node?.closest<HTMLElement>('[data-card]');
    if (!node || !card || !spot) return 0;
    const inset = node.getBoundingClientRect().left - card.getBoundingClientRect().left;
    const x = inset + (spot.x / CHART_W) * node.clientWidth;
    return tooltipCentre(x, card.clientWidth) - inset;
  };

  return (
    <m.div
      className="flex min-h-0 flex-1 flex-col"
      animate={{ opacity: dimmed ? 0.35 : 1 }}
      transition={{ duration: 0.2 }}
    >
      <div
        ref={area}
        data-chart
        className="relative flex-1"
        style={{ minHeight: 36 }}
        onPointerMove={(e) => pick(e.clientX)}
        onPointerLeave={() => onHover(null)}
      >
        <svg className="absolute inset-0 h-full w-full" viewBox={`0 0 ${CHART_W} ${CHART_H}`} preserveAspectRatio="none">
          <defs>
            <linearGradient id={`fill-${id}`} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={colour} stopOpacity={0.28} />
              <stop offset="70%" stopColor={colour} stopOpacity={0.05} />
              <stop offset="100%" stopColor={colour} stopOpacity={0} />
            </linearGradient>
            <clipPath id={`clip-${id}`}>
              <rect x="0" y="0" width={CHART_W} height={CHART_H} />
            </clipPath>
          </defs>
          <path d={areaPath(points)} fill={`url(#fill-${id})`} clipPath={`url(#clip-${id})`} />
          <m.path
            key={`${range}:${quote.sparkline.length}:${quote.sparkline[0]}:${last.y}`}
            data-line
            d={linePath(points)}
            fill="none"
            stroke={colour}
            strokeWidth={1.4}
            strokeLinecap="round"
            strokeLinejoin="round"
            vectorEffect="non-scaling-stroke"
            initial={{ pathLength: 0 }}
            animate={{ pathLength: 1 }}
            transition={{ duration: 0.85, ease: 'easeOut' }}
          />
        </svg>
        {spot && (
          <>
            <span
              className="pointer-events-none absolute"
              style={{ left: pct(spot.x, CHART_W), top: 0, bottom: 0, borderLeft: '1px dashed rgba(255,255,255,0.25)' }}
            />
            <span
              className="pointer-events-none absolute"
              style={{
                left: pct(spot.x, CHART_W),
                top: pct(spot.y, CHART_H),
                width: 4.8,
                height: 4.8,
                borderRadius: '50%',
                background: colour,
                transform: 'translate(-50%, -50%)',
              }}
            />
            <span
              data-tooltip
              className="pointer-events-none absolute flex flex-col items-center"
              style={{
                left: tooltipLeft(),
                bottom: '100%',
                transform: 'translateX(-50%)',
                padding: '2px 6px',
                borderRadius: 6,
                background: ThemeColors.bg3,
                fontFamily: ThemeFonts.mono,
                fontSize: ThemeTextSizes.xs,
                whiteSpace: 'nowrap',
                zIndex: 2,
              }}
            >
              <span>{`${prefix}${quote.sparkline[hovered!]!.toFixed(2)}`}</span>
              <span style={{ color: ThemeColors.t2, fontSize: ThemeTextSizes.label }}>{quote.days[hovered!]}</span>
            </span>
          </>
        )}
        {live && (
          <span className="pointer-events-none absolute" style={{ left: pct(last.x, CHART_W), top: pct(last.y, CHART_H), color: colour }}>
            <span className="nf-live-ring" />
            <span className="nf-live-ring" style={{ animationDelay: '1.1s' }} />
            <span className="nf-live-dot" />
          </span>
        )}
      </div>
      <div className="relative" style={{ height: 11, marginTop: 2 }}>
        {labels.map((i) => (
          <span
            key={i}
            data-axis-label={i}
            className="absolute"
            style={{
              left: pct(points[i]!.x, CHART_W),
              transform: `translateX(${i === 0 ? '0' : i === points.length - 1 ? '-100%' : '-50%'})`,
              fontSize: ThemeTextSizes.label,
              color: i === hovered ? colour : ThemeColors.t2,
              whiteSpace: 'nowrap',
            }}
          >
            {quote.days[i]}
          </span>
        ))}
      </div>
    </m.div>
  );
}
