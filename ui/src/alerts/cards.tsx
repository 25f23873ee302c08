// The cards drawn inside the banner, one per item type, and what their buttons do.
import { ExternalLink, Phone, PhoneOff, Send, Users } from 'lucide-react';
import { m } from 'motion/react';
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { call, openUrl } from '../bridge';
import { ThemeColors, ThemeFonts } from '../shared/theme';
import { AppIcon, AppIconWithGlow } from './AppIcon';
import { brandColour, brandScheme, initials, peopleColour, replyTarget, replyTargetCarriesText } from './brands';
import { withAlpha } from './colour';
import { GlyphIcon } from './glyphs';
import { EASE_OUT } from './LiquidFill';
import type { AlertItem, AppAlert, CallItem, CalendarItem, MeetingItem, MessageItem, SystemItem } from './types';

export interface CardProps<T extends AlertItem = AlertItem> {
  item: T;
  /** A button of an alert card: runs its kind's callback, then dismisses. */
  onAction(actionId: string): void;
  /** Ends this item (nothing when another one is on show by then). */
  dismiss(): void;
  markRead(): void;
  setBannerExpanded(expanded: boolean): void;
}

export const SEND_FLIGHT_MS = 550;
export const DISMISS_AFTER_FLIGHT_MS = 400;
export const PASTE_DELAY_MS = 500;

const TITLE = 'truncate text-[14px] font-bold tracking-[-0.02em] text-white/95';
const BODY = 'text-[12px] leading-[1.4] text-white/70';
const META = 'text-[10px] font-semibold text-white/55';

function CardMotion({ children, className, style }: { children: ReactNode; className?: string; style?: React.CSSProperties }) {
  return (
    <m.div
      className={`absolute inset-0 ${className ?? ''}`}
      style={{ fontFamily: ThemeFonts.ui, ...style }}
      initial={{ opacity: 0, scale: 0.93 }}
      animate={{ opacity: 1, scale: 1 }}
      exit={{ opacity: 0, scale: 0.95, filter: 'blur(4px)' }}
      transition={{ duration: 0.35, ease: EASE_OUT }}
    >
      {children}
    </m.div>
  );
}

const ignore = () => {};

/** Opens a scheme of the app; a failure stays silent. */
const openScheme = (url: string) => {
  if (url) openUrl(url).catch(ignore);
};

function Hero({ item }: { item: AppAlert }) {
  if (item.heroKind === 'text') {
    return (
      <div className="max-w-[190px] truncate text-[18px] leading-[1.15] font-bold tracking-[-0.02em] text-white/95">
        {item.hero}
      </div>
    );
  }
  const led = item.heroFont === 'led';
  const style = led
    ? { fontFamily: "'LED Dot-Matrix', monospace", fontWeight: 400, fontSize: 34, letterSpacing: '0.06em',
        textShadow: `0 0 14px ${withAlpha(item.accent, 0.4)}` }
    : { fontFamily: ThemeFonts.mono, fontWeight: 800, fontStyle: 'italic', fontSize: 40, letterSpacing: '-0.05em',
        textShadow: `0 0 22px ${withAlpha(item.accent, 0.4)}, 0 0 4px ${withAlpha(item.accent, 0.4)}` };
  return (
    <div data-hero className="leading-none whitespace-nowrap" style={{ ...style, color: item.accent }}>
      {item.hero}
      {item.unit && <span style={{ fontSize: 18, marginLeft: 1 }}>{item.unit}</span>}
    </div>
  );
}

export function AlertCard({ item, onAction }: CardProps<AppAlert>) {
  return (
    <CardMotion className="flex flex-col">
      <div className="flex min-h-0 flex-1 items-center justify-between" style={{ paddingLeft: 20, paddingRight: 24 }}>
        <div className="flex min-w-0 flex-col gap-[3px]">
          <m.div
            className="text-[8px] leading-[10px] font-semibold tracking-[0.16em] uppercase"
            style={{ color: withAlpha(item.accent, 0.85) }}
            initial={{ opacity: 0, y: -4 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ delay: 0.05, duration: 0.35, ease: EASE_OUT }}
          >
            {item.label}
          </m.div>
          <m.div initial={{ opacity: 0, y: 8 }} animate={{ opacity: 1, y: 0 }} transition={{ delay: 0.12, duration: 0.45, ease: EASE_OUT }}>
            <Hero item={item} />
          </m.div>
          {item.sub && (
            <m.div
              className="h-[14px] max-w-[190px] truncate text-[9.5px] text-white/40 tabular-nums"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              transition={{ delay: 0.5, duration: 0.4 }}
            >
              {item.sub}
            </m.div>
          )}
        </div>
        <m.div initial={{ opacity: 0, x: 12 }} animate={{ opacity: 1, x: 0 }} transition={{ delay: 0.18, duration: 0.5, ease: EASE_OUT }}>
          <GlyphIcon glyph={item.glyph} accent={item.accent} />
        </m.div>
      </div>
      {item.actions && item.actions.length > 0 && (
        <m.div
          className="flex gap-2"
          style={{ paddingLeft: 20, paddingBottom: 10 }}
          initial={{ opacity: 0, y: 6 }}
          animate={{ opacity: 1, y: 0 }}
          transition={{ delay: 0.2, duration: 0.3, ease: EASE_OUT }}
        >
          {item.actions.map((action) => (
            <m.button
              key={action.id}
              type="button"
              data-action={action.id}
              className="h-6 rounded-[12px] px-3 text-[11px] font-semibold"
              style={action.primary ? { background: item.accent, color: '#000' } : { background: 'rgba(255,255,255,0.1)', color: '#fff' }}
              whileTap={{ scale: 0.94 }}
              onClick={() => onAction(action.id)}
            >
              {action.label}
            </m.button>
          ))}
        </m.div>
      )}
    </CardMotion>
  );
}

/** A person's rounded square: their picture, else their initials on their colour. */
function Avatar({ name, picture, size, children }: { name: string; picture?: string; size: number; children?: ReactNode }) {
  const colour = peopleColour(name);
  const radius = Math.round(size * 0.28);
  return (
    <div className="relative shrink-0" style={{ width: size, height: size }}>
      <div aria-hidden className="absolute" style={{ inset: 2, borderRadius: radius, background: colour, filter: 'blur(14px)', opacity: 0.35 }} />
      <div
        data-avatar={picture ? 'picture' : 'initials'}
        className="relative flex items-center justify-center overflow-hidden font-bold text-white"
        style={{ width: size, height: size, borderRadius: radius, background: colour, fontSize: size * 0.38 }}
      >
        {picture ? (
          <img src={`data:image/png;base64,${picture}`} alt="" className="h-full w-full object-cover" draggable={false} />
        ) : (
          initials(name)
        )}
      </div>
      {children}
    </div>
  );
}

/** Asks the core to bring the app or site forward; the card leaves whatever the answer. */
function openSource(item: MessageItem, dismiss: () => void) {
  call('open_notification_source', { aumid: item.aumid ?? '', webSite: item.webSite ?? null }).catch(ignore);
  dismiss();
}

const PILL = 'flex h-8 items-center rounded-full border border-white/[0.11] bg-white/[0.055]';

/** The scheme of a URL ("discord" of "discord://"), which the core checks the pasted-into window by. */
const schemeOf = (url: string) => /^([a-z][a-z0-9+.-]*):/i.exec(url)?.[1]?.toLowerCase() ?? '';

function useTimers() {
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  return (fn: () => void, ms: number) => {
    timers.current.push(setTimeout(fn, ms));
  };
}

export function MessageCard({ item, dismiss, setBannerExpanded }: CardProps<MessageItem>) {
  const [draft, setDraft] = useState('');
  // Typing, then the send icon's flight, then nothing until the card leaves.
  const [phase, setPhase] = useState<'typing' | 'sending' | 'sent'>('typing');
  const later = useTimers();
  const offered = !item.webSite && replyTarget(item.appId, 'x') !== '';
  const colour = brandColour(item.appId, item.appName);
  const badge = Math.round(0.42 * 40);

  const send = () => {
    const text = draft.trim();
    if (!text || phase !== 'typing') return;
    // Marked secret, so that the clipboard shelf does not keep a private reply.
    call('set_clipboard_text', { text, secret: true }).catch(ignore);
    setPhase('sending');
    later(() => {
      setPhase('sent');
      const target = replyTarget(item.appId, text);
      if (target) {
        // Pasted only once the app is really opening, and never when the link carries the text.
        openUrl(target).then(() => {
          if (!replyTargetCarriesText(item.appId)) {
            call('paste_after_delay', { delayMs: PASTE_DELAY_MS, scheme: schemeOf(target) }).catch(ignore);
          }
        }, ignore);
      }
      later(dismiss, DISMISS_AFTER_FLIGHT_MS);
    }, SEND_FLIGHT_MS);
  };

  const openButton = (
    <button
      type="button"
      data-open-source
      title={`Open ${item.appName}`}
      className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-white/10 text-white/80"
      onClick={() => openSource(item, dismiss)}
    >
      <ExternalLink size={12} />
    </button>
  );

  return (
    <CardMotion className="flex flex-col" style={{ padding: '10px 12px' }}>
      <div className="flex gap-[10px]">
        <Avatar name={item.sender} picture={item.avatarBase64} size={40}>
          <div className="absolute" style={{ right: -2, bottom: -2, filter: 'drop-shadow(0 1px 2px rgba(0,0,0,0.5))' }}>
            <AppIcon appId={item.appId} appName={item.appName} aumid={item.aumid} size={badge} />
          </div>
        </Avatar>
        <div className="min-w-0 flex-1 pr-4">
          <div className="flex min-w-0 items-baseline gap-[6px]">
            <span data-sender className={TITLE}>{item.sender}</span>
            <span className={`${META} shrink-0`}>{item.appName}</span>
          </div>
          <div data-body className={`${BODY} line-clamp-2 break-words`}>{item.body}</div>
        </div>
      </div>
      <div className="mt-2">
        {!offered ? (
          <button
            type="button"
            data-open-source
            className={`${PILL} w-full justify-center gap-[6px] text-[11.5px] font-semibold text-white/85`}
            onClick={() => openSource(item, dismiss)}
          >
            <ExternalLink size={13} />
            {`Open ${item.appName}`}
          </button>
        ) : phase === 'sent' ? (
          <div className="h-8" />
        ) : phase === 'sending' ? (
          <div data-sending className={`${PILL} relative gap-2 px-3`}>
            <span className="h-[6px] w-[6px] rounded-full" style={{ background: colour ?? 'rgba(255,255,255,0.6)' }} />
            <span className={META}>{`Opening ${item.appName} — pasting…`}</span>
            <m.span
              className="absolute text-white"
              style={{ right: 10, bottom: 7 }}
              initial={{ opacity: 1, x: 0, y: 0, rotate: 0, scale: 1 }}
              animate={{ opacity: 0, x: 80, y: -60, rotate: 30, scale: 0.6 }}
              transition={{ duration: SEND_FLIGHT_MS / 1000, ease: EASE_OUT }}
            >
              <Send size={18} />
            </m.span>
          </div>
        ) : (
          <div className={`${PILL} gap-1 pr-1 pl-3`}>
            <input
              data-reply
              value={draft}
              placeholder={`Reply to ${item.sender}…`}
              className="min-w-0 flex-1 bg-transparent text-[12px] text-white/90 outline-none placeholder:text-white/35"
              onChange={(e) => setDraft(e.target.value)}
              onFocus={() => setBannerExpanded(true)}
              onBlur={() => setBannerExpanded(false)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') send();
              }}
            />
            {openButton}
            <button
              type="button"
              data-send
              aria-label="Send"
              disabled={draft.trim() === ''}
              className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-white disabled:opacity-40"
              style={{ background: draft.trim() === '' ? 'rgba(255,255,255,0.1)' : colour ?? 'rgba(255,255,255,0.4)' }}
              onClick={send}
            >
              <Send size={12} />
            </button>
          </div>
        )}
      </div>
    </CardMotion>
  );
}

function RoundButton({ kind, colour, background, border, onClick, children }: {
  kind: string; colour: string; background: string; border: string; onClick(): void; children: ReactNode;
}) {
  return (
    <button
      type="button"
      data-call={kind}
      aria-label={kind === 'accept' ? 'Accept' : 'Decline'}
      className="flex h-[34px] w-[34px] items-center justify-center rounded-full active:scale-[0.94]"
      style={{ color: colour, background, border: `1px solid ${border}` }}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function CallCard({ item, markRead }: CardProps<CallItem>) {
  const colour = peopleColour(item.caller);
  const accept = () => {
    openScheme(brandScheme(item.appId));
    markRead();
  };
  return (
    <CardMotion className="flex items-center gap-3" style={{ padding: '0 10px' }}>
      <div className="relative shrink-0" style={{ width: 40, height: 40 }}>
        <m.div
          data-ring
          aria-hidden
          className="absolute"
          style={{ inset: -4, borderRadius: 16, border: `2px solid ${ThemeColors.green}` }}
          animate={{ scale: [1, 1.35, 1], opacity: [0.5, 0, 0.5] }}
          transition={{ duration: 1.6, repeat: Infinity, ease: 'easeInOut' }}
        />
        <div aria-hidden className="absolute" style={{ inset: 2, borderRadius: 12, background: colour, filter: 'blur(14px)', opacity: 0.35 }} />
        <div className="relative flex h-10 w-10 items-center justify-center rounded-[12px] text-[15px] font-bold text-white" style={{ background: colour }}>
          {initials(item.caller)}
        </div>
      </div>
      <div className="flex min-w-0 flex-1 flex-col">
        <span className={`${META} tracking-[0.08em] uppercase`}>Incoming call</span>
        <span className={TITLE}>{item.caller}</span>
        <span className={META}>{`via ${item.appName}`}</span>
      </div>
      <div className="flex shrink-0 gap-2 pr-4">
        <RoundButton kind="decline" colour={ThemeColors.red} background="rgba(255,59,48,0.18)" border="rgba(255,59,48,0.40)" onClick={markRead}>
          <PhoneOff size={15} />
        </RoundButton>
        <RoundButton kind="accept" colour={ThemeColors.green} background="rgba(52,199,89,0.22)" border="rgba(52,199,89,0.45)" onClick={accept}>
          <Phone size={15} />
        </RoundButton>
      </div>
    </CardMotion>
  );
}

export function meetingColour(appId: string): string {
  if (appId.includes('teams')) return '#6264A7';
  if (appId.includes('zoom')) return '#2D8CFF';
  return '#0A84FF';
}

export function MeetingCard({ item, markRead }: CardProps<MeetingItem>) {
  const colour = meetingColour(item.appId);
  const join = () => {
    openScheme(brandScheme(item.appId));
    markRead();
  };
  return (
    <CardMotion className="flex flex-col gap-[5px]" style={{ padding: '8px 12px 10px' }}>
      <div className="flex items-center gap-2 pr-5">
        <AppIconWithGlow appId={item.appId} appName={item.appName} aumid={item.aumid} size={24} />
        <span className={`${META} tracking-[0.08em] uppercase`}>Meeting invite</span>
        {item.timeLabel && (
          <span
            data-time-chip
            className="ml-auto rounded-full text-[10px] font-semibold"
            style={{ color: colour, background: withAlpha(colour, 0.12), padding: '2px 7px', marginRight: 14 }}
          >
            {item.timeLabel}
          </span>
        )}
      </div>
      <div className={TITLE}>{item.title}</div>
      <div className="flex gap-2">
        <button
          type="button"
          data-join
          className="flex h-[26px] flex-1 items-center justify-center gap-[6px] rounded-[8px] text-[11px] font-bold text-white"
          style={{ background: colour }}
          onClick={join}
        >
          <Users size={13} />
          Join
        </button>
        <button type="button" data-dismiss className="h-[26px] w-14 rounded-[8px] bg-white/10 text-[11px] font-semibold text-white" onClick={markRead}>
          Dismiss
        </button>
      </div>
    </CardMotion>
  );
}

export function SystemCard({ item }: CardProps<SystemItem>) {
  return (
    <CardMotion className="flex items-center gap-[11px]" style={{ padding: '0 14px' }}>
      <AppIconWithGlow appId={item.appId} appName={item.appName} aumid={item.aumid} size={36} />
      <div className="flex min-w-0 flex-1 flex-col pr-4">
        <span className={`${META} truncate`}>{item.appName}</span>
        <span className={TITLE}>{item.title}</span>
        {item.body && <span className={`${BODY} truncate`}>{item.body}</span>}
      </div>
    </CardMotion>
  );
}

/** A mirrored calendar reminder: the event and when it starts. */
export function CalendarCard({ item }: CardProps<CalendarItem>) {
  return (
    <CardMotion className="flex items-center gap-[11px]" style={{ padding: '0 14px' }}>
      <AppIconWithGlow appId="calendar" appName="Calendar" size={36} />
      <div className="flex min-w-0 flex-1 flex-col pr-4">
        <span className={META}>Calendar</span>
        <span className={TITLE}>{item.title}</span>
        {item.startTime && <span className={`${BODY} truncate`}>{item.startTime}</span>}
      </div>
    </CardMotion>
  );
}

export function ItemCard(props: CardProps) {
  const { item } = props;
  switch (item.type) {
    case 'alert':
      return <AlertCard {...props} item={item} />;
    case 'message':
      return <MessageCard {...props} item={item} />;
    case 'call':
      return <CallCard {...props} item={item} />;
    case 'meeting':
      return <MeetingCard {...props} item={item} />;
    case 'system':
      return <SystemCard {...props} item={item} />;
    case 'calendar':
      return <CalendarCard {...props} item={item} />;
  }
}
