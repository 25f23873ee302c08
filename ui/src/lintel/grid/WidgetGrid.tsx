// The expanded lintel's widget page: its slots side by side with dividers the user drags, sliding
// up or down when the page changes.
import { Plus } from 'lucide-react';
import { AnimatePresence, m, type Variants } from 'motion/react';
import { Suspense, useEffect, useRef, useState, type ComponentType } from 'react';

import { call } from '../../bridge';
import { springEnter, ThemeColors, ThemeTextSizes } from '../../shared/theme';
import { useElementSize } from '../../shared/useElementSize';
import { useWidgetPageStore, type WidgetDescriptor, type WidgetPage } from '../../stores/widgetPages';
import { DIVIDER_PX, dragDivider, evenWidths, initialWidths, pageDirection, slotPx } from './layout';

const PAGE_SPRING = { type: 'spring', stiffness: 400, damping: 30, mass: 0.8 } as const;

const slide: Variants = {
  enter: (direction: number) => ({ y: direction > 0 ? '40%' : '-40%', opacity: 0, scale: 0.95 }),
  shown: { y: '0%', opacity: 1, scale: 1 },
  leave: (direction: number) => ({ y: direction > 0 ? '-40%' : '40%', opacity: 0, scale: 0.95 }),
};

// The shared widget entry, each slot a little after the one before it.
const slotEntry: Variants = {
  initial: { opacity: 0, y: 8 },
  animate: (k: number) => ({ opacity: 1, y: 0, transition: { ...springEnter, delay: 0.03 * k } }),
  exit: { opacity: 0, y: -4, transition: { duration: 0.12 } },
};

function AddWidget() {
  return (
    <button
      type="button"
      data-placeholder
      className="flex h-full w-full flex-col items-center justify-center border-0 bg-transparent"
      style={{ gap: 7 }}
      onClick={() => void call('open_control_center').catch(() => {})}
    >
      <span
        className="flex items-center justify-center"
        style={{ width: 28, height: 28, borderRadius: 14, border: `1px dashed ${ThemeColors.t3}`, color: ThemeColors.t3 }}
      >
        <Plus size={13} />
      </span>
      <span style={{ fontSize: ThemeTextSizes.label, letterSpacing: '0.09em', textTransform: 'uppercase', color: ThemeColors.t3 }}>
        Add widget
      </span>
    </button>
  );
}

function Slot({ index, widgetId, view, width }: { index: number; widgetId: string | null; view?: ComponentType; width: number }) {
  const View = view;
  return (
    <div data-slot={index} data-widget-id={widgetId ?? ''} className="relative h-full flex-none overflow-hidden" style={{ width }}>
      <AnimatePresence mode="wait">
        <m.div
          key={View ? widgetId : ''}
          className="h-full w-full"
          custom={index}
          variants={slotEntry}
          initial="initial"
          animate="animate"
          exit="exit"
        >
          {View ? (
            <Suspense fallback={null}>
              <View />
            </Suspense>
          ) : (
            <AddWidget />
          )}
        </m.div>
      </AnimatePresence>
    </div>
  );
}

function Divider({ onMove, onRelease, onReset }: { onMove(dx: number): void; onRelease(): void; onReset(): void }) {
  const [hovered, setHovered] = useState(false);
  const start = (e: React.MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const body = document.body.style;
    const before = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = 'col-resize';
    body.userSelect = 'none';
    let lastX = e.clientX;
    const move = (m: MouseEvent) => {
      onMove(m.clientX - lastX);
      lastX = m.clientX;
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      body.cursor = before.cursor;
      body.userSelect = before.userSelect;
      onRelease();
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      data-divider
      className="relative flex h-full flex-none items-center justify-center"
      style={{ width: DIVIDER_PX, cursor: 'col-resize' }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onMouseDown={start}
      onDoubleClick={onReset}
    >
      <span
        style={{
          width: hovered ? 2 : 1,
          height: hovered ? '60%' : '100%',
          borderRadius: 1,
          background: hovered ? 'rgba(255,255,255,0.25)' : 'rgba(255,255,255,0.06)',
          transition: 'all 0.15s',
        }}
      />
    </div>
  );
}

const widthsKey = (page: WidgetPage) => JSON.stringify([page.slotConfig.slotCount, page.slotConfig.slotWidths ?? null]);

function PageView({ page, available, direction }: { page: WidgetPage; available: readonly WidgetDescriptor[]; direction: number }) {
  const node = useRef<HTMLDivElement>(null);
  const { w } = useElementSize(node);
  const n = Math.max(1, page.slotConfig.slotCount);
  // Working widths: the drag moves these, and the store hears of them on release.
  const [widths, setWidths] = useState(() => initialWidths(page.slotConfig));
  const working = useRef(widths);
  working.current = widths;
  const stored = widthsKey(page);
  const seen = useRef(stored);
  useEffect(() => {
    if (seen.current === stored) return;
    seen.current = stored;
    setWidths(initialWidths(page.slotConfig));
  }, [stored, page.slotConfig]);

  const commit = (next: number[]) => useWidgetPageStore.getState().setSlotWidths([...next]);
  const px = slotPx(widths, n, w);

  return (
    <m.div
      ref={node}
      data-page={page.id}
      className="absolute inset-0 flex"
      custom={direction}
      variants={slide}
      initial="enter"
      animate="shown"
      exit="leave"
      transition={PAGE_SPRING}
    >
      {page.slotConfig.slots.slice(0, n).map((slot, k) => {
        const view = available.find((widget) => widget.id === slot.widgetId)?.component;
        return [
          k > 0 && (
            <Divider
              key={`divider-${k}`}
              onMove={(dx) => {
                const pageWidth = node.current?.clientWidth || 1;
                const next = dragDivider(working.current, k - 1, dx / pageWidth);
                working.current = next;
                setWidths(next);
              }}
              onRelease={() => commit(working.current)}
              onReset={() => {
                const even = evenWidths(n);
                setWidths(even);
                commit(even);
              }}
            />
          ),
          <Slot key={`slot-${k}`} index={k} widgetId={slot.widgetId} view={view} width={px[k] ?? 0} />,
        ];
      })}
    </m.div>
  );
}

/** Slides the new page in from below when its index is greater, from above when smaller. */
function usePageDirection(index: number): number {
  const previous = useRef(index);
  const direction = useRef(1);
  if (previous.current !== index) {
    direction.current = pageDirection(previous.current, index);
    previous.current = index;
  }
  return direction.current;
}

export function WidgetGrid() {
  const pages = useWidgetPageStore((s) => s.pages);
  const currentPage = useWidgetPageStore((s) => s.currentPage);
  const available = useWidgetPageStore((s) => s.availableWidgets);
  const direction = usePageDirection(currentPage);
  const page = pages[currentPage];
  return (
    <div data-widget-grid className="relative h-full w-full overflow-hidden">
      {/* Pages lie over each other, so the leaving one takes no room from the one coming in. */}
      <AnimatePresence initial={false} custom={direction}>
        {page && <PageView key={page.id} page={page} available={available} direction={direction} />}
      </AnimatePresence>
    </div>
  );
}
