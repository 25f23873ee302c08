// The plain cards drawn inside the banner, one per item type.
import { ThemeFonts } from '../shared/theme';
import { withAlpha } from './colour';
import { GlyphIcon } from './GlyphIcon';
import type { AlertItem, AppAlert } from './types';

export interface CardProps<T extends AlertItem = AlertItem> {
  item: T;
  /** A button of an alert card: runs its kind's callback, then dismisses. */
  onAction(actionId: string): void;
}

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
    <div className="absolute inset-0 flex flex-col">
      <div className="flex min-h-0 flex-1 items-center justify-between" style={{ paddingLeft: 20, paddingRight: 24 }}>
        <div className="flex min-w-0 flex-col gap-[3px]">
          <div className="text-[8px] leading-[10px] font-semibold tracking-[0.16em] uppercase" style={{ color: withAlpha(item.accent, 0.85) }}>
            {item.label}
          </div>
          <Hero item={item} />
          {item.sub && (
            <div className="h-[14px] max-w-[190px] truncate text-[9.5px] text-white/40 tabular-nums">{item.sub}</div>
          )}
        </div>
        <GlyphIcon glyph={item.glyph} accent={item.accent} />
      </div>
      {item.actions && item.actions.length > 0 && (
        <div className="flex gap-2" style={{ paddingLeft: 20, paddingBottom: 10 }}>
          {item.actions.map((action) => (
            <button
              key={action.id}
              type="button"
              className="h-6 rounded-[12px] px-3 text-[11px] font-semibold active:scale-[0.94]"
              style={action.primary ? { background: item.accent, color: '#000' } : { background: 'rgba(255,255,255,0.1)', color: '#fff' }}
              onClick={() => onAction(action.id)}
            >
              {action.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** Mirrored notifications: who or what it is from, and its text. */
function NoticeCard({ meta, title, body }: { meta: string; title: string; body?: string }) {
  return (
    <div className="absolute inset-0 flex flex-col justify-center gap-[2px]" style={{ padding: '10px 28px 10px 14px' }}>
      <div className="truncate text-[10px] font-semibold text-white/55">{meta}</div>
      <div className="truncate text-[14px] font-bold tracking-[-0.02em] text-white/95">{title}</div>
      {body && <div className="line-clamp-2 text-[12px] leading-[1.4] break-words text-white/70">{body}</div>}
    </div>
  );
}

export function ItemCard({ item, onAction }: CardProps) {
  switch (item.type) {
    case 'alert':
      return <AlertCard item={item} onAction={onAction} />;
    case 'message':
      return <NoticeCard meta={item.appName} title={item.sender} body={item.body} />;
    case 'call':
      return <NoticeCard meta={`Incoming call · via ${item.appName}`} title={item.caller} />;
    case 'meeting':
      return <NoticeCard meta={item.timeLabel ? `Meeting invite · ${item.timeLabel}` : 'Meeting invite'} title={item.title} />;
    case 'system':
      return <NoticeCard meta={item.appName} title={item.title} body={item.body} />;
    case 'calendar':
      return <NoticeCard meta="Calendar" title={item.title} body={item.startTime} />;
  }
}
