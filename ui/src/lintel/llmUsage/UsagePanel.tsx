// The usage meter: one card per coding assistant with its 5-hour gauge and weekly bar.
import { m } from 'motion/react';
import { useEffect, useState } from 'react';

import { LiquidFill } from '../../alerts/LiquidFill';
import { openUrl } from '../../bridge';
import { ThemeColors, ThemeFonts } from '../../shared/theme';
import { PROVIDERS, useUsage, type Provider, type ProviderReading } from '../../stores/usage';
import { effectivePercent, hintApplies, PROVIDER_INFO, resetText, status, syncMessage, type Status } from './usage';

export const TICK_MS = 30_000;
export const USE_TERMINAL_URL = 'vscode://settings/claudeCode.useTerminal';

const alpha = (hex: string, a: number) => `${hex}${Math.round(a * 255).toString(16).padStart(2, '0')}`;

/** The panel's now: it moves every 30 s, not with the store. */
function useNow(): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function ProviderLogo({ provider, size, colour }: { provider: Provider; size: number; colour: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden data-logo={provider}>
      {provider === 'claude' ? (
        <g stroke={colour} strokeWidth={1.8} strokeLinecap="round">
          {[0, 45, 90, 135].map((deg) => (
            <line key={deg} x1={8} y1={2} x2={8} y2={14} transform={`rotate(${deg} 8 8)`} />
          ))}
        </g>
      ) : (
        <g fill="none" stroke={colour} strokeWidth={1.6} strokeLinejoin="round">
          <path d="M8 1.8 13.4 4.9v6.2L8 14.2 2.6 11.1V4.9z" />
          <path d="M5.6 6.4 7.4 8l-1.8 1.6M8.6 10h2" strokeLinecap="round" />
        </g>
      )}
    </svg>
  );
}

const GAUGE_W = 44;
const GAUGE_H = 136;

/** A capsule filled from below to the level by the glyphs' liquid fill. */
function Gauge({ provider, percent, colour, dimmed }: { provider: Provider; percent: number; colour: string; dimmed: boolean }) {
  const level = dimmed ? 0 : Math.min(1, Math.max(0, percent / 100));
  const inner = GAUGE_W - 4;
  const r = inner / 2;
  const capsule = `M${2 + r} 2 A${r} ${r} 0 0 1 ${GAUGE_W - 2} ${2 + r} V${GAUGE_H - 2 - r} A${r} ${r} 0 0 1 2 ${GAUGE_H - 2 - r} V${2 + r} A${r} ${r} 0 0 1 ${2 + r} 2 Z`;
  return (
    <m.div
      data-gauge={provider}
      data-level={level.toFixed(2)}
      className="relative shrink-0"
      style={{ width: GAUGE_W, height: GAUGE_H }}
      animate={!dimmed && level >= 0.8 ? { scale: [1, 1.025, 1] } : { scale: 1 }}
      transition={{ duration: 1.6, repeat: !dimmed && level >= 0.8 ? Infinity : 0 }}
    >
      <LiquidFill
        width={GAUGE_W}
        height={GAUGE_H}
        shape={capsule}
        top={2}
        bottom={GAUGE_H - 2}
        level={level}
        colour={alpha(colour, 0.75)}
        waves={!dimmed && level >= 0.01}
        speed={1 + 1.5 * level}
        rise={{ duration: 1.6, delay: 0.15 }}
        outlineColour={alpha(colour, dimmed ? 0.25 : 0.6)}
        outlineWidth={1.4}
        style={{ filter: dimmed ? undefined : `drop-shadow(0 0 8px ${alpha(colour, 0.35)})` }}
      />
      <div className="absolute left-1/2 -translate-x-1/2" style={{ bottom: 14, opacity: dimmed ? 0.35 : 0.9 }}>
        <ProviderLogo provider={provider} size={14} colour="rgba(255,255,255,0.92)" />
      </div>
    </m.div>
  );
}

function WeeklyBar({ percent, colour, dimmed }: { percent: number; colour: string; dimmed: boolean }) {
  return (
    <div data-weekly-bar className="relative overflow-hidden" style={{ height: 6, borderRadius: 3, background: 'rgba(255,255,255,0.08)' }}>
      <m.div
        className="absolute inset-y-0 left-0 overflow-hidden"
        style={{ background: colour, borderRadius: 3, opacity: dimmed ? 0.55 : 1 }}
        initial={{ width: '0%' }}
        animate={{ width: `${percent}%` }}
        transition={{ type: 'spring', stiffness: 120, damping: 20 }}
      >
        {!dimmed && percent > 0 && (
          <m.div
            className="absolute inset-y-0"
            style={{ width: '30%', background: 'linear-gradient(90deg, transparent, rgba(255,255,255,0.35), transparent)' }}
            initial={{ left: '-100%' }}
            animate={{ left: ['-100%', '260%'] }}
            transition={{ duration: 2.8, repeat: Infinity, repeatDelay: 1.2, ease: 'easeInOut' }}
          />
        )}
      </m.div>
    </div>
  );
}

function UseTerminalButton({ colour }: { colour: string }) {
  return (
    <button
      type="button"
      data-use-terminal
      title="Opens VS Code's settings at Claude Code › Use Terminal"
      className="self-start rounded-full"
      style={{ height: 26, padding: '0 12px', border: `1px solid ${alpha(colour, 0.45)}`, background: alpha(colour, 0.18), color: ThemeColors.t0, fontSize: 11 }}
      onClick={(e) => {
        e.stopPropagation();
        openUrl(USE_TERMINAL_URL).catch(() => {});
      }}
    >
      Use Terminal setting
    </button>
  );
}

function StatusDot({ s, colour }: { s: Status; colour: string }) {
  if (s === 'never') return null;
  if (s === 'stale') {
    return <span data-status="stale" title="Last known reading" className="ml-auto rounded-full" style={{ width: 6, height: 6, background: ThemeColors.t2 }} />;
  }
  return (
    <m.span
      data-status="live"
      title="Live"
      className="ml-auto rounded-full"
      style={{ width: 6, height: 6, background: colour, boxShadow: `0 0 6px ${alpha(colour, 0.7)}` }}
      animate={{ opacity: [1, 0.35, 1] }}
      transition={{ duration: 2, repeat: Infinity }}
    />
  );
}

export function ProviderCard({ provider, reading, lastActivity, now }: {
  provider: Provider;
  reading: ProviderReading | undefined;
  lastActivity: number | null;
  now: number;
}) {
  const { name, colour } = PROVIDER_INFO[provider];
  const s = status(reading, now);
  const session = effectivePercent(reading?.session, now);
  const weekly = effectivePercent(reading?.weekly, now);
  const message = syncMessage(provider, reading, lastActivity, now);
  const button = provider === 'claude' && hintApplies(reading, lastActivity, now);
  const never = s === 'never';
  const caption = { fontSize: 8.5, letterSpacing: '0.08em', color: ThemeColors.t2 } as const;
  return (
    <div
      data-card={provider}
      data-card-status={s}
      className="flex min-w-0 flex-1 flex-col"
      style={{
        borderRadius: 14,
        padding: '10px 12px 12px',
        gap: 8,
        ...(never
          ? { border: `1px dashed ${ThemeColors.border}`, background: 'transparent' }
          : { border: `1px solid ${alpha(colour, 0.18)}`, background: `linear-gradient(180deg, ${alpha(colour, 0.07)}, rgba(255,255,255,0.02))` }),
      }}
    >
      <div className="flex items-center gap-[6px]">
        <ProviderLogo provider={provider} size={13} colour={never ? ThemeColors.t1 : colour} />
        <span style={{ fontWeight: 600, fontSize: 12, color: never ? ThemeColors.t1 : ThemeColors.t0 }}>{name}</span>
        <StatusDot s={s} colour={colour} />
      </div>
      <div className="flex min-h-0 flex-1" style={{ gap: 12 }}>
        <Gauge provider={provider} percent={session} colour={colour} dimmed={never} />
        {never ? (
          <div className="flex min-w-0 flex-col" style={{ gap: 6 }}>
            <p data-sync-message style={{ fontSize: 10.5, lineHeight: 1.45, color: ThemeColors.t1 }}>{message}</p>
            {button && <UseTerminalButton colour={colour} />}
          </div>
        ) : (
          <div className="flex min-w-0 flex-1 flex-col" style={{ opacity: s === 'stale' ? 0.75 : 1 }}>
            <div data-session-percent style={{ fontSize: 32, fontWeight: 300, lineHeight: 1, color: ThemeColors.t0 }}>
              {Math.round(session)}
              <span style={{ fontSize: 15 }}>%</span>
            </div>
            <div style={{ ...caption, marginTop: 4 }}>5-HOUR WINDOW</div>
            <div data-session-reset style={{ fontSize: 10, color: ThemeColors.t1, marginTop: 2 }}>
              {reading?.session ? resetText(reading.session.resetsAt, now) : 'no 5-hour data'}
            </div>
            <div className="mt-auto flex items-baseline justify-between" style={{ marginBottom: 4 }}>
              <span style={caption}>WEEK</span>
              <span data-weekly-percent style={{ fontFamily: ThemeFonts.mono, fontSize: 11, color: ThemeColors.t0 }}>
                {reading?.weekly ? `${Math.round(weekly)}%` : '—'}
              </span>
            </div>
            <WeeklyBar percent={weekly} colour={colour} dimmed={s === 'stale'} />
            {reading?.weekly?.resetsAt != null && (
              <div data-weekly-reset style={{ fontSize: 9.5, color: ThemeColors.t2, marginTop: 4 }}>
                {resetText(reading.weekly.resetsAt, now)}
              </div>
            )}
          </div>
        )}
      </div>
      {s === 'stale' && message && (
        <div className="flex flex-col" style={{ gap: 6 }}>
          <p data-sync-message style={{ fontSize: 10, lineHeight: 1.4, color: ThemeColors.t1 }}>{message}</p>
          {button && <UseTerminalButton colour={colour} />}
        </div>
      )}
    </div>
  );
}

export function UsagePanel() {
  const providers = useUsage((s) => s.providers);
  const lastActivity = useUsage((s) => s.lastClaudeActivity);
  const now = useNow();
  return (
    <div data-usage-panel className="flex h-full flex-col" style={{ padding: 12, gap: 8, fontFamily: ThemeFonts.ui }}>
      <div className="flex items-center gap-[6px]">
        <span className="rounded-full" style={{ width: 6, height: 6, background: '#8A7FFF', boxShadow: '0 0 6px #8A7FFF' }} />
        <span style={{ fontSize: 10, letterSpacing: '0.06em', textTransform: 'uppercase', color: ThemeColors.t1 }}>Usage</span>
      </div>
      <div className="flex min-h-0 flex-1" style={{ gap: 10 }}>
        {PROVIDERS.map((p) => (
          <ProviderCard key={p} provider={p} reading={providers[p]} lastActivity={lastActivity} now={now} />
        ))}
      </div>
    </div>
  );
}
