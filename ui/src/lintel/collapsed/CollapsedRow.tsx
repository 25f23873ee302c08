// The collapsed face's content: the level display, an alert's banner, the activity pill, or the
// row proper with its left item and the focus timer or clock on the right.
import { Calendar, Check, Clock3, Upload, X } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type Ref } from 'react';

import { deferred } from '../../shared/deferred';
import { useSecond } from '../../shared/seconds';
import { DotMatrixFont, ThemeFonts } from '../../shared/theme';
import { two } from '../../shared/timeText';
import { useAlarmStore } from '../../stores/alarms';
import { usePomodoroStore } from '../../stores/focusTimer';
import { useLintelUiStore } from '../../stores/lintel';
import { useMediaInfo } from '../../stores/media';
import { useSettingsStore } from '../../stores/settings';
import { useArtworkUrl } from '../../widgets/music/artwork';
import { accentOf } from '../../widgets/music/colour';
import { PHASES } from '../../widgets/pomodoro/phases';
import { RollingDigits } from '../../widgets/RollingDigits';
import { VolumeHud } from '../VolumeHud';
import { collapsedBadge, CornerBadge } from './badges';
import { chooseLayer, FILE_CONNECTED, FILE_SERVING, type CiLook } from './choose';
import { artistColour, TITLE_FALLBACK, TITLE_START, titleColour } from './colour';
import type { LeftItem } from './leftItem';
import { Marquee } from './marquee';
import { ActivityPill } from '../activity/ActivityPill';
import { useActivityShown, useAlertCurrent } from './sources';
import { workflowRunPoller } from './workflowRun';

/** Its code, with the cards' and the brands', is fetched after the first frame. */
export const AlertBanner = deferred('The alert banner', () => import('../../alerts/Banner').then((m) => m.AlertBanner));

export const HUD_HIDE_MS = 2200;
const MARQUEE_WIDTH = 180;
const fade = { initial: { opacity: 0 }, animate: { opacity: 1 }, exit: { opacity: 0 }, transition: { duration: 0.22 } };

/** The level display goes 2.2 s after the last change of either display. */
function useHudAutoHide() {
  const volume = useLintelUiStore((s) => s.volumeHudActive);
  const brightness = useLintelUiStore((s) => s.brightnessHudActive);
  const volumeLevel = useLintelUiStore((s) => s.volumeHudLevel);
  const brightnessLevel = useLintelUiStore((s) => s.brightnessHudLevel);
  useEffect(() => {
    if (!volume && !brightness) return;
    const timer = setTimeout(() => {
      const ui = useLintelUiStore.getState();
      if (ui.volumeHudActive) ui.hideVolumeHud();
      else ui.hideBrightnessHud();
    }, HUD_HIDE_MS);
    return () => clearTimeout(timer);
  }, [volume, brightness, volumeLevel, brightnessLevel]);
}

/** The CI pill's poll runs while the row is up and the user is signed in to GitHub. */
function useWorkflowRunPoll() {
  const user = useSettingsStore((s) => s.githubUsername);
  const token = useSettingsStore((s) => s.githubToken);
  useEffect(() => workflowRunPoller.watch(user, token), [user, token]);
}

/**
 * The accent of each new artwork, made opaque; the last one stays when the artwork goes, and a
 * late answer for an artwork already replaced is dropped.
 */
export function useTitleColour(artworkUrl: string | null, accent: (url: string) => Promise<string> = accentOf): string {
  const [colour, setColour] = useState(TITLE_START);
  useEffect(() => {
    if (!artworkUrl) return;
    let current = true;
    accent(artworkUrl).then(
      (found) => current && setColour(found === TITLE_FALLBACK ? found : titleColour(found)),
      () => current && setColour(TITLE_FALLBACK),
    );
    return () => {
      current = false;
    };
  }, [artworkUrl, accent]);
  return colour;
}

function TitleMarquee({ title, artist, colour }: { title: string; artist: string; colour: string }) {
  const frame = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const marquee = useRef<Marquee | null>(null);
  useLayoutEffect(() => {
    const node = content.current;
    const box = frame.current;
    if (!node || !box) return;
    const runner = new Marquee({
      offset: (px) => (node.style.transform = `translateX(${-px}px)`),
      opacity: (value, ms) => {
        node.style.transition = ms > 0 ? `opacity ${ms}ms ease-in-out` : 'none';
        node.style.opacity = String(value);
      },
    });
    marquee.current = runner;
    let overflow = NaN;
    const measure = () => {
      const next = node.scrollWidth - box.clientWidth;
      if (next === overflow) return;
      overflow = next;
      runner.start(overflow, window.devicePixelRatio || 1);
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(node);
    observer?.observe(box);
    return () => {
      observer?.disconnect();
      runner.stop();
    };
  }, [title, artist]);

  return (
    <div ref={frame} data-marquee className="min-w-0 overflow-hidden" style={{ maxWidth: MARQUEE_WIDTH }}>
      <div ref={content} className="inline-flex items-baseline whitespace-nowrap" style={{ willChange: 'transform' }}>
        <span style={{ fontSize: 12, fontWeight: 550, color: colour }}>{title}</span>
        {artist && (
          <>
            <span style={{ fontSize: 11, margin: '0 5px', color: artistColour(colour) }}>·</span>
            <span style={{ fontSize: 10, fontStyle: 'italic', color: artistColour(colour) }}>{artist}</span>
          </>
        )}
      </div>
    </div>
  );
}

function NowPlayingItem() {
  const info = useMediaInfo();
  const artwork = useArtworkUrl(info.album_art_base64, info.title, info.artist);
  const colour = useTitleColour(artwork);
  const badge = collapsedBadge(info.source_app);
  return (
    <div data-left="media" className="flex min-w-0 items-center" style={{ gap: 7 }}>
      <span className="relative shrink-0" style={{ width: 22, height: 22 }}>
        {artwork ? (
          <img src={artwork} alt="" className="h-full w-full object-cover" style={{ borderRadius: 6 }} />
        ) : (
          <span className="block h-full w-full" style={{ borderRadius: 6, background: 'rgba(255,255,255,0.08)' }} />
        )}
        {badge && <CornerBadge badge={badge} />}
      </span>
      <TitleMarquee title={info.title} artist={info.artist} colour={colour} />
    </div>
  );
}

function Dot({ colour, className, period }: { colour: string; className: string; period: number }) {
  return (
    <span
      className={`shrink-0 ${className}`}
      style={{ width: 5, height: 5, borderRadius: 3, background: colour, animationDuration: `${period}s` }}
    />
  );
}

function Pill({ kind, colour, children }: { kind: string; colour: string; children: ReactNode }) {
  return (
    <div data-left={kind} className="flex min-w-0 items-center" style={{ gap: 5, color: colour }}>
      {children}
    </div>
  );
}

const ellipsis = (maxWidth: number) =>
  ({ maxWidth, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }) as const;

function FileSharePill({ text, connected }: { text: string; connected: boolean }) {
  const colour = connected ? FILE_CONNECTED : FILE_SERVING;
  return (
    <Pill kind="file" colour={colour}>
      <Upload size={11} className="shrink-0" />
      <span style={{ ...ellipsis(70), fontSize: 11, fontWeight: 550 }}>{text}</span>
      <Dot colour={colour} className="row-breathe" period={1.4} />
    </Pill>
  );
}

function CiGlyph({ look }: { look: CiLook }) {
  const Glyph = look.glyph === 'clock' ? Clock3 : look.glyph === 'check' ? Check : X;
  return (
    <span className="flex shrink-0 items-center justify-center" style={{ width: 11, height: 11, borderRadius: 6, border: `1px solid ${look.colour}` }}>
      <Glyph size={7} strokeWidth={3} />
    </span>
  );
}

function CiRunPill({ repo, look }: { repo: string; look: CiLook }) {
  return (
    <Pill kind="ci" colour={look.colour}>
      <CiGlyph look={look} />
      <span style={{ ...ellipsis(80), fontSize: 9.5, fontWeight: 550 }}>{repo}</span>
      <span style={{ fontSize: 8, opacity: 0.7 }}>{look.word}</span>
      {look.running && <Dot colour={look.colour} className="row-pulse" period={1.2} />}
    </Pill>
  );
}

function NextEventPill({ text }: { text: string }) {
  return (
    <Pill kind="event" colour="#5AC8FA">
      <Calendar size={11} className="shrink-0" />
      <span style={{ ...ellipsis(100), fontSize: 11, fontWeight: 550 }}>{text}</span>
      <Dot colour="#5AC8FA" className="row-pulse" period={1.8} />
    </Pill>
  );
}

const MEDIA_SWAP = { initial: { opacity: 0, x: -8, scale: 0.9 }, animate: { opacity: 1, x: 0, scale: 1 }, exit: { opacity: 0, x: -8, scale: 0.9 } };
const PILL_SWAP = { initial: { opacity: 0, x: -6, scale: 0.85 }, animate: { opacity: 1, x: 0, scale: 1 }, exit: { opacity: 0, x: -6, scale: 0.85 } };

// Takes the ref that the presence's pop-out measures the leaving item by.
function Left({ item, ref }: { item: LeftItem; ref?: Ref<HTMLDivElement> }) {
  const media = item.kind === 'media';
  return (
    <m.div
      ref={ref}
      className="flex min-w-0 shrink items-center"
      variants={media ? MEDIA_SWAP : PILL_SWAP}
      initial="initial"
      animate="animate"
      exit="exit"
      transition={media ? { type: 'spring', stiffness: 400, damping: 35 } : { type: 'spring', stiffness: 480, damping: 30 }}
    >
      {item.kind === 'media' && <NowPlayingItem />}
      {item.kind === 'file' && <FileSharePill text={item.text} connected={item.connected} />}
      {item.kind === 'ci' && <CiRunPill repo={item.run.repo} look={item.look} />}
      {item.kind === 'event' && <NextEventPill text={item.text} />}
    </m.div>
  );
}

/** Hours and minutes, 24-hour, the colon bright on even seconds: one step a second, no fade. */
function LedClock() {
  const now = useSecond();
  return (
    <span
      data-led-clock
      style={{ fontFamily: DotMatrixFont, fontSize: 15, fontVariantNumeric: 'tabular-nums', color: 'rgba(255,255,255,0.90)', letterSpacing: '0.06em' }}
    >
      {two(now.getHours())}
      <span style={{ opacity: now.getSeconds() % 2 === 0 ? 0.9 : 0.15 }}>:</span>
      {two(now.getMinutes())}
    </span>
  );
}

function FocusPill() {
  const mode = usePomodoroStore((s) => s.mode);
  const secondsLeft = usePomodoroStore((s) => s.secondsLeft);
  const { caption, colour } = PHASES[mode];
  const seconds = secondsLeft % 60;
  const time = `${two(Math.floor(secondsLeft / 60))}:${two(seconds)}`;
  return (
    // Named whole: while digits roll, the leaving ones are still in the text.
    <span data-focus-pill aria-label={`${caption} ${time}`} className="flex items-center" style={{ gap: 5, color: colour }}>
      <span style={{ fontSize: 7, fontWeight: 700, letterSpacing: '0.1em' }}>{caption}</span>
      <span
        className="flex items-center"
        style={{ fontFamily: ThemeFonts.mono, fontSize: 13, fontVariantNumeric: 'tabular-nums', textShadow: `0 0 8px ${colour}` }}
      >
        <RollingDigits text={two(Math.floor(secondsLeft / 60))} />
        <span style={{ opacity: seconds % 2 === 0 ? 1 : 0.4 }}>:</span>
        <RollingDigits text={two(seconds)} />
      </span>
    </span>
  );
}

function Right() {
  const running = usePomodoroStore((s) => s.isRunning);
  const alarmSet = useAlarmStore((s) => s.alarms.some((a) => a.enabled));
  return (
    <m.div layout className="flex shrink-0 items-center" style={{ gap: 6 }} transition={{ type: 'spring', stiffness: 400, damping: 35 }}>
      <AnimatePresence mode="wait" initial={false}>
        <m.span key={running ? 'focus' : 'clock'} className="flex" {...fade}>
          {running ? <FocusPill /> : <LedClock />}
        </m.span>
      </AnimatePresence>
      {alarmSet && (
        <span
          data-alarm-dot
          style={{ width: 5, height: 5, borderRadius: 3, background: '#FF9500', boxShadow: '0 0 6px rgba(255,149,0,0.60)' }}
        />
      )}
    </m.div>
  );
}

function Row({ left }: { left: LeftItem | null }) {
  return (
    <m.div
      data-row
      className="absolute inset-0 flex items-center"
      style={{ padding: '0 14px', gap: 10, justifyContent: left ? 'space-between' : 'center' }}
      {...fade}
    >
      <AnimatePresence mode="popLayout" initial={false}>
        {left && <Left key={left.kind} item={left} />}
      </AnimatePresence>
      <Right />
    </m.div>
  );
}

export function CollapsedRow({ left }: { left: LeftItem | null }) {
  useHudAutoHide();
  useWorkflowRunPoll();
  const volumeUp = useLintelUiStore((s) => s.volumeHudActive);
  const brightnessUp = useLintelUiStore((s) => s.brightnessHudActive);
  const volumeLevel = useLintelUiStore((s) => s.volumeHudLevel);
  const brightnessLevel = useLintelUiStore((s) => s.brightnessHudLevel);
  const layer = chooseLayer({
    hudUp: volumeUp || brightnessUp,
    alertCurrent: useAlertCurrent(),
    activityShown: useActivityShown(),
  });

  return (
    <AnimatePresence initial={false}>
      {layer === 'hud' && (
        <VolumeHud
          key={volumeUp ? 'volume' : 'brightness'}
          kind={volumeUp ? 'volume' : 'brightness'}
          level={volumeUp ? volumeLevel : brightnessLevel}
        />
      )}
      {layer === 'alert' && (
        <m.div key="alert" className="absolute inset-0" {...fade}>
          <AlertBanner />
        </m.div>
      )}
      {layer === 'activity' && (
        <m.div key="activity" className="absolute inset-0" {...fade}>
          <ActivityPill />
        </m.div>
      )}
      {layer === 'row' && <Row key="row" left={left} />}
    </AnimatePresence>
  );
}
