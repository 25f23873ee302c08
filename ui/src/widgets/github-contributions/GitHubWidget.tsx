// The GitHub card: the last sixteen weeks as a heat map, the streak, the year's total and today.
import { Flame, GitCommitHorizontal, RefreshCw } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useRef, useState } from 'react';

import { popCell, staggerCells, ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { useElementSize } from '../../shared/useElementSize';
import { Card } from '../Card';
import { cellLook, cellSize, GREEN, monthLabels, type ContributionDay, type ContributionSummary } from './contributions';
import { useContributions } from './useContributions';

const AMBER = '#F5A623';

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <Card widget="github-contributions" style={{ alignItems: 'center', justifyContent: 'center', gap: 6, textAlign: 'center' }}>
      {children}
    </Card>
  );
}

export default function GitHubWidget() {
  const { login, data, loading, error, refresh } = useContributions();
  if (!login) {
    return (
      <Centered>
        <GitCommitHorizontal size={18} color={ThemeColors.t3} />
        <span data-state="no-user" style={{ fontSize: ThemeTextSizes.xs, letterSpacing: '0.12em', textTransform: 'uppercase', color: ThemeColors.t2 }}>
          Set username in settings
        </span>
      </Centered>
    );
  }
  if (!data && loading) {
    return (
      <Centered>
        <svg width="18" height="18" viewBox="0 0 18 18" data-state="loading">
          <circle cx="9" cy="9" r="7" fill="none" stroke="rgba(255,255,255,0.08)" strokeWidth="2" />
          <m.circle
            cx="9" cy="9" r="7" fill="none" stroke={GREEN} strokeWidth="2" strokeLinecap="round" strokeDasharray="11 44"
            animate={{ rotate: 360 }} transition={{ duration: 1.1, repeat: Infinity, ease: 'linear' }} style={{ originX: '50%', originY: '50%' }}
          />
        </svg>
        <span style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 }}>fetching activity…</span>
      </Centered>
    );
  }
  if (!data && error) {
    return (
      <Centered>
        <GitCommitHorizontal size={18} color={ThemeColors.t3} />
        <span data-error style={{ maxWidth: 160, fontSize: ThemeTextSizes.xs, color: ThemeColors.t1 }}>{error}</span>
        <button type="button" onClick={refresh} className="flex items-center" style={{ fontSize: ThemeTextSizes.xs, color: GREEN, gap: 3 }}>
          <RefreshCw size={10} /> Retry
        </button>
      </Centered>
    );
  }
  if (!data) return <Card widget="github-contributions">{null}</Card>;
  return <Heatmap login={login} data={data} loading={loading} refresh={refresh} />;
}

function Heatmap({ login, data, loading, refresh }: { login: string; data: ContributionSummary; loading: boolean; refresh(): void }) {
  const grid = useRef<HTMLDivElement>(null);
  const { w } = useElementSize(grid);
  const size = cellSize(w > 0 ? w : null);
  const [hovered, setHovered] = useState<ContributionDay | null>(null);
  const labels = monthLabels(data.weeks);
  const newest = data.weeks.at(-1)?.at(-1);
  const streakColour = data.streak > 0 ? GREEN : ThemeColors.t2;
  return (
    <Card widget="github-contributions" style={{ gap: 6 }}>
      <div className="pointer-events-none absolute inset-x-0 bottom-0" style={{ height: '60%', background: 'radial-gradient(ellipse at 50% 100%, rgba(57,211,83,0.12), transparent 70%)' }} />
      <div className="relative flex items-center" style={{ gap: 6, paddingRight: 14 }}>
        <GitCommitHorizontal size={13} color={ThemeColors.t1} />
        <span style={{ fontFamily: ThemeFonts.mono, fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}>{login}</span>
        {loading && (
          <m.span animate={{ rotate: 360 }} transition={{ duration: 1.1, repeat: Infinity, ease: 'linear' }} className="flex">
            <RefreshCw size={9} color={ThemeColors.t2} />
          </m.span>
        )}
        <span className="ml-auto flex items-center" style={{ gap: 3 }} data-streak>
          <span style={{ fontFamily: ThemeFonts.mono, fontSize: ThemeTextSizes.base, fontWeight: 600, color: streakColour }}>{data.streak}</span>
          <span style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 }}>{data.streak === 1 ? 'day' : 'days'}</span>
          {data.streak > 0 && <Flame size={11} data-flame={data.streak > 7 ? 'amber' : 'dim'} color={data.streak > 7 ? AMBER : ThemeColors.t2} />}
        </span>
      </div>
      <div ref={grid} className="relative flex min-h-0 flex-1 flex-col items-center justify-center" style={{ gap: 3 }}>
        <div className="relative" style={{ height: 11, width: '100%' }}>
          <AnimatePresence initial={false} mode="popLayout">
            <m.div
              key={hovered ? `h${hovered.date}` : 'months'}
              className="absolute inset-0 flex justify-center"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.13 }}
              style={{ fontSize: ThemeTextSizes.label, color: ThemeColors.t2, gap: 2 }}
            >
              {hovered ? (
                <span data-hover-label>
                  {hovered.count > 0 ? <span style={{ color: GREEN }}>+{hovered.count}</span> : <span style={{ color: ThemeColors.t3 }}>0</span>}
                  <span style={{ marginLeft: 5 }}>{hovered.date}</span>
                </span>
              ) : (
                labels.map((label, i) => (
                  <span key={i} data-month style={{ width: size, overflow: 'visible', whiteSpace: 'nowrap' }}>{label}</span>
                ))
              )}
            </m.div>
          </AnimatePresence>
        </div>
        <m.div
          data-heatmap
          className="grid"
          variants={staggerCells}
          initial="initial"
          animate="animate"
          style={{ gridTemplateRows: `repeat(7, ${size}px)`, gridAutoFlow: 'column', gridAutoColumns: `${size}px`, gap: 2 }}
          onMouseLeave={() => setHovered(null)}
        >
          {data.weeks.flat().map((day) => {
            const look = cellLook(day.count);
            const shadows = [look.glow, day === newest ? '0 0 0 1.5px rgba(255,255,255,0.55)' : 'none'].filter((s) => s !== 'none');
            return (
              <m.div
                key={day.date}
                data-cell={day.count}
                variants={popCell}
                whileHover={{ scale: 1.5 }}
                onMouseEnter={() => setHovered(day)}
                style={{ width: size, height: size, borderRadius: 3, background: look.background, boxShadow: shadows.join(', ') || 'none' }}
              />
            );
          })}
        </m.div>
      </div>
      <div className="relative flex items-center" style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 }}>
        <span data-total>{data.totalContributions.toLocaleString()} this year</span>
        <span className="ml-auto flex items-center" style={{ gap: 4 }} data-today>
          {data.todayCount > 0 ? (
            <>
              <span className="rounded-full" style={{ width: 5, height: 5, background: GREEN }} />
              <span style={{ color: GREEN }}>+{data.todayCount} today</span>
            </>
          ) : (
            'none today'
          )}
        </span>
      </div>
      <button
        type="button"
        title="Refresh"
        onClick={refresh}
        className="absolute opacity-0 transition-opacity focus-visible:opacity-100 [[data-widget]:hover_&]:opacity-100"
        style={{ right: 8, top: 8, color: ThemeColors.t1 }}
      >
        <RefreshCw size={10} />
      </button>
    </Card>
  );
}
