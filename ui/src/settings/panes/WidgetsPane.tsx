import { Camera, Check, Plus, Trash2, X } from 'lucide-react';
import { Suspense, useEffect, useRef, useState } from 'react';

import { useSettingsStore } from '../../stores/settings';
import { MAX_PAGES, FIXED_PAGES, useWidgetPageStore } from '../../stores/widgetPages';
import { ErrorBoundary } from '../../shared/ErrorBoundary';
import { useElementSize } from '../../shared/useElementSize';
import { WidgetPreviewContext } from '../../widgets/preview';
import { WIDGETS, type WidgetDef } from '../../widgets/registry';
import { useTaskTags, TAG_COLOURS } from '../bindings';
import { Button, Pane, Row, Section, Switch, TextInput } from '../controls';

const nameOf = (id: string | null) => (id ? (WIDGETS.find((w) => w.id === id)?.name ?? id) : null);

/** The first empty slot, else the first slot. */
export const firstEmpty = (slots: readonly { widgetId: string | null }[]) => Math.max(0, slots.findIndex((s) => !s.widgetId));

function Pages() {
  const pages = useWidgetPageStore((s) => s.pages);
  const current = useWidgetPageStore((s) => s.currentPage);
  const store = () => useWidgetPageStore.getState();
  return (
    <Section header="Pages">
      <div className="cc-row cc-pages">
        {pages.map((page, i) => (
          <button key={page.id} type="button" className="cc-page-button" aria-pressed={i === current} onClick={() => store().setCurrentPage(i)}>
            {i + 1}
          </button>
        ))}
        {pages.length < MAX_PAGES && (
          <Button aria-label="Add page" onClick={() => store().addPage()}>
            <Plus size={12} /> Add page
          </Button>
        )}
        {current >= FIXED_PAGES && pages.length > FIXED_PAGES && (
          <Button kind="danger" onClick={() => store().removePage(current)}>
            <Trash2 size={12} /> Delete page {current + 1}
          </Button>
        )}
      </div>
    </Section>
  );
}

function useVisible(ref: React.RefObject<HTMLElement | null>) {
  const [near, setNear] = useState(typeof IntersectionObserver === 'undefined');
  const [pageShown, setPageShown] = useState(() => document.visibilityState !== 'hidden');
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((e) => e.isIntersecting)), { rootMargin: '120px' });
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  useEffect(() => {
    const onChange = () => setPageShown(document.visibilityState !== 'hidden');
    document.addEventListener('visibilitychange', onChange);
    return () => document.removeEventListener('visibilitychange', onChange);
  }, []);
  return near && pageShown;
}

const PREVIEW_HEIGHT = 150;

function Miniature({ widget }: { widget: WidgetDef }) {
  const frame = useRef<HTMLDivElement>(null);
  const visible = useVisible(frame);
  const size = useElementSize(frame);
  const width = Math.max(240, widget.minWidth);
  const scale = size.w > 0 && size.h > 0 ? Math.min(size.w / width, size.h / PREVIEW_HEIGHT) : 0;
  const View = widget.component;
  return (
    <div ref={frame} className="cc-mini" aria-hidden inert>
      {visible && scale > 0 && (
        <div className="cc-mini-stage" style={{ width, height: PREVIEW_HEIGHT, transform: `translate(-50%, -50%) scale(${scale})` }}>
          <WidgetPreviewContext.Provider value={true}>
            <ErrorBoundary fallback={<div className="cc-mini-fallback">Preview unavailable</div>}>
              <Suspense fallback={null}>
                <View />
              </Suspense>
            </ErrorBoundary>
          </WidgetPreviewContext.Provider>
        </div>
      )}
    </div>
  );
}

function Slots({ selected, select }: { selected: number; select(i: number): void }) {
  const current = useWidgetPageStore((s) => s.currentPage);
  const slots = useWidgetPageStore((s) => s.activeSlotConfig.slots);
  return (
    <Section header={`Page ${current + 1} slots`} footer={`Slot ${selected + 1} is selected. Choose a widget below to place it there.`}>
      <div className="cc-slots">
        {slots.map((slot, i) => (
          <div key={i} className={`cc-slot${i === selected ? ' cc-selected' : ''}`} role="button" tabIndex={0} aria-pressed={i === selected} onClick={() => select(i)} onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && select(i)}>
            <span className="cc-slot-name">Slot {i + 1}</span>
            <span className="cc-row-detail">{nameOf(slot.widgetId) ?? 'Empty'}</span>
            {slot.widgetId && (
              <button
                type="button"
                className="cc-slot-clear"
                aria-label={`Clear slot ${i + 1}`}
                onClick={(e) => {
                  e.stopPropagation();
                  useWidgetPageStore.getState().removeWidget(i);
                  select(i);
                }}
              >
                <X size={10} />
              </button>
            )}
          </div>
        ))}
      </div>
    </Section>
  );
}

function Gallery({ selected, select }: { selected: number; select(i: number): void }) {
  const pages = useWidgetPageStore((s) => s.pages);
  const inUse = new Set(pages.flatMap((p) => p.slotConfig.slots.map((s) => s.widgetId)));
  const pick = (id: string) => {
    const store = useWidgetPageStore.getState();
    store.assignWidget(selected, id);
    const slots = useWidgetPageStore.getState().activeSlotConfig.slots;
    const next = slots.findIndex((s, i) => i !== selected && !s.widgetId);
    if (next >= 0) select(next);
  };
  return (
    <Section header="Gallery">
      <div className="cc-gallery">
        {WIDGETS.map((w) => (
          <div
            key={w.id}
            className="cc-card-widget"
            role="button"
            tabIndex={0}
            aria-label={`Add ${w.name} to the selected slot`}
            title={w.description}
            onClick={() => pick(w.id)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                pick(w.id);
              }
            }}
          >
            <Miniature widget={w} />
            <div className="cc-card-caption">
              <span>{w.name}</span>
              {inUse.has(w.id) && (
                <span className="cc-in-use">
                  <Check size={11} /> In use
                </span>
              )}
            </div>
          </div>
        ))}
      </div>
    </Section>
  );
}

function TaskTags() {
  const tags = useTaskTags();
  if (tags.list.length === 0) return null;
  return (
    <Section header="Task tags" footer="Create tags by typing #name when you add a task. Deleting a tag only removes it from tasks.">
      {tags.list.map((tag) => (
        <Row key={tag.id} label={`#${tag.name}`} detail={`${tag.count} task${tag.count === 1 ? '' : 's'}`} leading={<span className="cc-dot" style={{ background: tag.color }} />}>
          <span className="cc-swatches">
            {TAG_COLOURS.map((c) => (
              <button key={c} type="button" className={`cc-swatch${c === tag.color ? ' cc-ringed' : ''}`} style={{ background: c }} aria-label={`Colour ${c}`} aria-pressed={c === tag.color} onClick={() => tags.recolor(tag.id, c)} />
            ))}
          </span>
          <TextInput
            key={tag.name}
            defaultValue={tag.name}
            aria-label={`Rename #${tag.name}`}
            onBlur={(e) => {
              const field = e.currentTarget;
              // A refused name (empty, or another tag's) goes back to the tag's own.
              if (field.value !== tag.name && !tags.rename(tag.id, field.value)) field.value = tag.name;
            }}
            onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
          />
          <button type="button" className="cc-icon-button" aria-label={`Delete #${tag.name}`} onClick={() => tags.remove(tag.id)}>
            <Trash2 size={12} />
          </button>
        </Row>
      ))}
    </Section>
  );
}

export function WidgetsPane() {
  const current = useWidgetPageStore((s) => s.currentPage);
  const slotCount = useWidgetPageStore((s) => s.activeSlotConfig.slotCount);
  const [selected, setSelected] = useState(() => firstEmpty(useWidgetPageStore.getState().activeSlotConfig.slots));
  useEffect(() => {
    setSelected(firstEmpty(useWidgetPageStore.getState().activeSlotConfig.slots));
  }, [current, slotCount]);
  const autoStart = useSettingsStore((s) => s.webcamAutoStart);
  return (
    <Pane title="Widgets">
      <Pages />
      <Slots selected={selected} select={setSelected} />
      <Gallery selected={selected} select={setSelected} />
      <TaskTags />
      <Section header="Webcam">
        <Row icon={Camera} iconColor="#30D158" label="Start the camera automatically" detail="Turn the camera on as soon as the Webcam widget appears">
          <Switch label="Start the camera automatically" checked={autoStart} onChange={(v) => useSettingsStore.getState().setWebcamAutoStart(v)} />
        </Row>
      </Section>
    </Pane>
  );
}
