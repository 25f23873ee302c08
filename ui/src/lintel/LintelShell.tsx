// The lintel page: one black shape hanging from the top edge, a pill when collapsed and a panel
// with the module navigation when open.
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';

import { AlertTasks } from '../alerts/AlertTasks';
import { alertQueue } from '../alerts/queue';
import { bannerSize } from '../alerts/sizes';

import { call, listen, type ArgsOf, type CommandName } from '../bridge';
import { deferred } from '../shared/deferred';
import { afterFirstFrame } from '../shared/firstFrame';
import { fadeRise, springPanel, springSettle } from '../shared/theme';
import { gridTimers } from '../shared/ticks';
import { useEvent } from '../shared/useEvent';
import { startBatteryPoller } from '../stores/battery';
import { usePomodoroStore } from '../stores/focusTimer';
import { useLintelUiStore } from '../stores/lintel';
import { startUpdateSchedule, useUpdateStore } from '../stores/update';
import { useSettingsStore } from '../stores/settings';
import { useWidgetPageStore } from '../stores/widgetPages';
import { useActivityPillWidth } from './activity/ActivityPill';
import { AlertBanner, CollapsedRow } from './collapsed/CollapsedRow';
import { useLeftItem } from './collapsed/leftItem';
import { lintelGeometry, SHAPE_TOP, type Rect } from './geometry';
import { HoverController } from './hover';
import { LevelControl, wheelDelta } from './levels';
import { moduleDef, MODULES, type ModuleId } from './modules';
import { DragHandle, FocusOutline, Shoulders } from './parts';

const ignore = () => {};
const send = <K extends CommandName>(cmd: K, ...args: ArgsOf<K>) => call(cmd, ...args).catch(ignore);

const open = (module: ModuleId) => {
  const state = useLintelUiStore.getState();
  state.setExpanded(true);
  state.setActiveModule(module);
};

const ModuleNav = deferred('The module navigation', () => import('./ModuleNav').then((m) => m.ModuleNav));

// What only the open lintel or an alert draws is fetched once the first frame is on screen.
const fetchTheRest = () => {
  for (const part of [ModuleNav, AlertBanner, ...MODULES.flatMap(({ Panel }) => (Panel ? [Panel] : []))]) {
    void part.load();
  }
};

// Each module's listeners, mounted for the page's whole life, each with its own opener.
const MODULE_EVENTS = MODULES.flatMap(({ id, Events }) =>
  Events ? [{ id, Events, open: () => open(id) }] : [],
);

// The user's switch for the level display, under the master switch of all alerts.
const hudAllowed = () => {
  const { alertsEnabled, alerts } = useSettingsStore.getState();
  return alertsEnabled && alerts.volumeHud !== false;
};

const sameRect = (a: Rect | null, b: Rect) =>
  a !== null && a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

export function LintelShell() {
  const ui = useLintelUiStore();
  const collapsedWidth = useSettingsStore((s) => s.collapsedWidth);
  const collapsedHeight = useSettingsStore((s) => s.collapsedHeight);
  const slimLintel = useSettingsStore((s) => s.slimLintel);
  const usageMeterEnabled = useSettingsStore((s) => s.usageMeterEnabled);
  const slotCount = useWidgetPageStore((s) => s.activeSlotConfig.slotCount);
  const focusRunning = usePomodoroStore((s) => s.isRunning);
  const alert = useStore(alertQueue(), (s) => s.current);
  const bannerExpanded = useStore(alertQueue(), (s) => s.bannerExpanded);
  const [moves, setMoves] = useState(0);
  const activityPillWidth = useActivityPillWidth();

  const hudUp = ui.volumeHudActive || ui.brightnessHudActive;
  // Only while the collapsed face could show the row; slim is decided without it.
  const left = useLeftItem(!ui.isExpanded && !(slimLintel && !hudUp && !alert));
  const geometry = lintelGeometry({
    expanded: ui.isExpanded,
    module: ui.activeModule,
    slotCount,
    collapsedWidth,
    collapsedHeight,
    slimLintel,
    alert: alert && bannerSize(alert, bannerExpanded),
    hudUp,
    activityPillWidth,
    rowItem: left !== null,
  });
  const { shape, slim } = geometry;

  const hover = useMemo(
    () =>
      new HoverController({
        alertCurrent: () => alertQueue().getState().current !== null,
        activeModule: () => useLintelUiStore.getState().activeModule,
        setExpanded: (expanded) => useLintelUiStore.getState().setExpanded(expanded),
        setActiveModule: (module) => useLintelUiStore.getState().setActiveModule(module),
      }),
    [],
  );
  useEffect(() => () => hover.dispose(), [hover]);
  useEffect(() => afterFirstFrame(fetchTheRest), []);

  // The pointer on the lintel, for what shows only then.
  const [pointerOn, setPointerOn] = useState(false);
  useEvent('lintel-enter', () => {
    hover.enter();
    setPointerOn(true);
  });
  useEvent('lintel-leave', () => {
    hover.leave();
    setPointerOn(false);
  });
  useEvent('lintel-moved', () => setMoves((n) => n + 1));
  useEvent('toggle-lintel', () => ui.setExpanded(!useLintelUiStore.getState().isExpanded));

  useEffect(() => {
    const onBlur = () => hover.blur();
    window.addEventListener('blur', onBlur);
    return () => window.removeEventListener('blur', onBlur);
  }, [hover]);

  // Polls and the wheel.
  const levels = useMemo(
    () =>
      new LevelControl(
        call,
        {
          showVolume: (level) => hudAllowed() && useLintelUiStore.getState().showVolumeHud(level),
          showBrightness: (level) =>
            hudAllowed() && useLintelUiStore.getState().showBrightnessHud(level),
        },
        gridTimers,
      ),
    [],
  );
  useEffect(() => {
    levels.start();
    const stopBattery = startBatteryPoller(call);
    const stopUpdates = startUpdateSchedule(useUpdateStore, (event, handler) => listen(event, handler));
    return () => {
      levels.stop();
      stopBattery();
      stopUpdates();
    };
  }, [levels]);

  const block = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const node = block.current;
    if (!node) return;
    // Native and not passive, so that the page never scrolls under the wheel.
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const delta = wheelDelta(e);
      if (useLintelUiStore.getState().isExpanded || delta === 0) return;
      levels.wheel(delta < 0, e.shiftKey);
    };
    node.addEventListener('wheel', onWheel, { passive: false });
    return () => node.removeEventListener('wheel', onWheel);
  }, [levels]);

  // The hotkeys follow the settings.
  useEffect(() => {
    void send('set_hotkey_enabled', { enabled: useSettingsStore.getState().globalHotkeyEnabled });
  }, []);
  useEffect(() => {
    void send('set_usage_meter_hotkey_enabled', { enabled: usageMeterEnabled });
  }, [usageMeterEnabled]);

  // The window's height and the rectangle that takes the pointer.
  const lastHeight = useRef<number | null>(null);
  useEffect(() => {
    const height = geometry.windowHeight;
    if (lastHeight.current === height) return;
    lastHeight.current = height;
    call('resize_window', { width: 820, height }).catch(() => {
      if (lastHeight.current === height) lastHeight.current = null;
    });
  });
  const lastRect = useRef<{ rect: Rect; moves: number } | null>(null);
  useEffect(() => {
    const rect = geometry.hitRect;
    if (lastRect.current && lastRect.current.moves === moves && sameRect(lastRect.current.rect, rect)) return;
    lastRect.current = { rect, moves };
    void send('set_hit_rect', { ...rect });
  });
  // Without a compositing manager the window is cut to this; the strip below takes the pointer
  // only.
  const { drawn, radius } = geometry;
  useEffect(() => {
    void send('plugin:window|set_drawn_area', { ...drawn, radius });
  }, [drawn.x, drawn.y, drawn.w, drawn.h, radius]);

  // Open without a module, the lintel shows the home module's panel.
  const shown = moduleDef(ui.activeModule ?? 'home');
  const Panel = shown.Panel;
  const Backdrop = ui.isExpanded ? shown.Backdrop : undefined;

  const shadow = ui.isExpanded
    ? '0 16px 60px rgba(0,0,0,0.55)'
    : slim
      ? '0 1px 3px rgba(0,0,0,0.6)'
      : '0 4px 16px rgba(0,0,0,0.55), 0 1px 4px rgba(0,0,0,0.7)';

  return (
    <div className="pointer-events-none fixed inset-0 flex justify-center">
      {MODULE_EVENTS.map(({ id, Events, open }) => (
        <Events key={id} open={open} />
      ))}
      <div
        ref={block}
        data-lintel
        className="pointer-events-auto relative flex flex-col items-center self-start"
        style={{ marginTop: SHAPE_TOP }}
      >
        <AlertTasks homeHovered={() => hover.hoverModule === 'home'} />
        <Shoulders width={shape.w} slim={slim}>
          {Backdrop && <Backdrop part="shoulders" openHeight={shape.h} />}
        </Shoulders>
        <m.div
          data-shape
          data-state={ui.isExpanded ? 'expanded' : slim ? 'slim' : 'collapsed'}
          className="relative overflow-hidden bg-black"
          initial={false}
          animate={{
            width: shape.w,
            height: shape.h,
            borderBottomLeftRadius: radius,
            borderBottomRightRadius: radius,
            boxShadow: shadow,
          }}
          transition={ui.isExpanded ? springPanel : springSettle}
          style={{ willChange: 'width, height' }}
          onContextMenu={(e) => {
            e.preventDefault();
            void send('open_control_center');
          }}
        >
          {Backdrop && <Backdrop part="shape" openHeight={shape.h} />}
          <AnimatePresence initial={false}>
            {ui.isExpanded ? (
              <m.div
                key="open"
                className="absolute inset-0 flex flex-col"
                variants={fadeRise}
                initial="initial"
                animate="animate"
                exit="exit"
              >
                <ModuleNav
                  module={ui.activeModule}
                  onModule={(module) => ui.setActiveModule(module)}
                  onSettings={() => void send('open_control_center')}
                />
                <div data-module={ui.activeModule ?? 'none'} className="flex-1" style={{ padding: '0 6px 6px' }}>
                  {Panel && <Panel />}
                </div>
              </m.div>
            ) : (
              !slim && (
                <m.div
                  key="collapsed"
                  className="absolute inset-0"
                  initial={{ opacity: 0, scale: 0.92 }}
                  animate={{ opacity: 1, scale: 1 }}
                  exit={{ opacity: 0, scale: 0.95 }}
                  transition={{ type: 'spring', stiffness: 500, damping: 30, mass: 0.6 }}
                >
                  <CollapsedRow left={left} />
                </m.div>
              )
            )}
          </AnimatePresence>
          {!ui.isExpanded && !slim && focusRunning && <FocusOutline width={shape.w} height={collapsedHeight} />}
        </m.div>
        <DragHandle lintelHovered={pointerOn} onStart={() => void send('start_dragging')} />
      </div>
    </div>
  );
}
