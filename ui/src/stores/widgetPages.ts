// The widget pages of the expanded lintel, shared by both windows through web storage.
import type { ComponentType } from 'react';
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

import { changedFieldsStorage, isRecord, registerSyncedStore } from './persisted';

export interface Slot {
  widgetId: string | null;
}

export interface SlotConfig {
  slotCount: number;
  slots: Slot[];
  /** Fractions of the page width, one per slot, summing to 1; absent means equal widths. */
  slotWidths?: number[];
}

export interface WidgetPage {
  id: string;
  slotConfig: SlotConfig;
}

/** What the widget registry tells the stores about a widget; the registry owns the rest. */
export interface WidgetDescriptor {
  id: string;
  /** The view, rendered with no properties. */
  component?: ComponentType;
}

export interface WidgetPageData {
  pages: WidgetPage[];
  currentPage: number;
}

export interface WidgetPageState extends WidgetPageData {
  availableWidgets: readonly WidgetDescriptor[];
  /** The current page's slots, or page 1's default when the index points nowhere. */
  activeSlotConfig: SlotConfig;

  registerWidgets(widgets: readonly WidgetDescriptor[]): void;
  addPage(): void;
  removePage(index: number): void;
  setCurrentPage(index: number): void;
  setSlotWidths(widths: number[]): void;
  assignWidget(slot: number, widgetId: string): void;
  removeWidget(slot: number): void;
}

export const WIDGET_PAGES_KEY = 'tirvane-widget-store';
export const WIDGET_PAGES_VERSION = 10;
export const MAX_PAGES = 8;
export const FIXED_PAGES = 5;

const layout = (widgetIds: (string | null)[], slotWidths?: number[]): SlotConfig => ({
  slotCount: widgetIds.length,
  slots: widgetIds.map((widgetId) => ({ widgetId })),
  ...(slotWidths ? { slotWidths } : {}),
});

const DEFAULT_LAYOUTS: readonly SlotConfig[] = [
  layout(['github-contributions', 'todo'], [0.5, 0.5]),
  layout(['weather', 'pomodoro'], [0.58, 0.42]),
  layout(['finance'], [1]),
  layout(['daily-mindset'], [1]),
  layout(['calendar'], [1]),
];

/** Default page `n` (1 to 5), a fresh copy. */
export function defaultPage(n: number): WidgetPage {
  return { id: `page-${n}`, slotConfig: structuredClone(DEFAULT_LAYOUTS[n - 1]!) };
}

export const defaultPages = (): WidgetPage[] => [1, 2, 3, 4, 5].map(defaultPage);

const isIndex = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v);

function toSlotConfig(raw: unknown): SlotConfig | undefined {
  if (!isRecord(raw)) return undefined;
  const rawSlots = Array.isArray(raw.slots) ? raw.slots : [];
  const count = isIndex(raw.slotCount) ? raw.slotCount : rawSlots.length;
  const slotCount = Math.max(1, count);
  const slots = Array.from({ length: slotCount }, (_, i): Slot => {
    const slot: unknown = rawSlots[i];
    const widgetId = isRecord(slot) && typeof slot.widgetId === 'string' ? slot.widgetId : null;
    return { widgetId };
  });
  const config: SlotConfig = { slotCount, slots };
  const widths = raw.slotWidths;
  if (
    Array.isArray(widths) &&
    widths.length === slotCount &&
    widths.every((w) => typeof w === 'number' && w > 0 && w <= 1) &&
    Math.abs(widths.reduce((sum: number, w: number) => sum + w, 0) - 1) < 1e-6
  ) {
    config.slotWidths = [...widths];
  }
  return config;
}

/** Stored pages of whatever shape, as page records; undefined when there is no list. */
function toPages(raw: unknown): WidgetPage[] | undefined {
  if (!Array.isArray(raw)) return undefined;
  const pages: WidgetPage[] = [];
  for (const entry of raw) {
    if (!isRecord(entry)) continue;
    const slotConfig = toSlotConfig(entry.slotConfig);
    if (!slotConfig) continue;
    const id = typeof entry.id === 'string' && /^page-[1-9]\d*$/.test(entry.id) ? entry.id : '';
    pages.push({ id, slotConfig });
  }
  return pages;
}

/** Mends what later code relies on: unique ids, no "clock-tasks" left over. */
export function finalPass(pages: WidgetPage[]): WidgetPage[] {
  const out = pages.map((page) => ({
    id: page.id,
    slotConfig: {
      ...page.slotConfig,
      slots: page.slotConfig.slots.map((slot) =>
        slot.widgetId === 'clock-tasks' ? { widgetId: 'todo' } : slot,
      ),
    },
  }));
  // Checked against every id of the list as it is being mended, so a fresh id never takes
  // one that a later page still holds.
  const seen = new Set<string>();
  out.forEach((page, walked) => {
    if (page.id && !seen.has(page.id)) {
      seen.add(page.id);
      return;
    }
    const taken = new Set(out.map((p) => p.id));
    let n = out.length + walked + 1;
    while (taken.has(`page-${n}`)) n++;
    page.id = `page-${n}`;
    seen.add(page.id);
  });
  return out;
}

const allEmpty = (config: SlotConfig) => config.slots.every((slot) => slot.widgetId === null);

const withLayout = (page: WidgetPage, n: number): WidgetPage => ({
  id: page.id,
  slotConfig: defaultPage(n).slotConfig,
});

/** One rule chosen by the stored version, then the final pass. */
export function migrateWidgetPages(stored: unknown, version: number): Record<string, unknown> {
  const state = isRecord(stored) ? { ...stored } : {};
  const storedPages = toPages(state.pages);
  const currentPage = isIndex(state.currentPage) ? state.currentPage : 0;
  const oldLayout = toSlotConfig(state.activeSlotConfig);
  delete state.activeSlotConfig;

  let pages: WidgetPage[] | undefined = storedPages;
  let current = currentPage;
  const kept = () => (storedPages && storedPages.length > 0 ? storedPages : [defaultPage(1)]);

  if (version === 0 && oldLayout && !storedPages?.length) {
    pages = [{ id: 'page-1', slotConfig: oldLayout }];
    current = 0;
  } else if (version < 2) {
    pages = [defaultPage(1)];
    current = 0;
  } else if (version === 2) {
    pages = kept();
    if (pages[1] && allEmpty(pages[1].slotConfig)) pages[1] = withLayout(pages[1], 2);
  } else if (version === 3) {
    pages = kept();
    if (pages.length < 2) pages.push(defaultPage(2));
  } else if (version === 4) {
    pages = kept();
    const second = pages[1];
    if (!second) pages.push(defaultPage(2));
    // Two widths fit only a page of two slots.
    else if (second.slotConfig.slotCount === 2) {
      pages[1] = { id: second.id, slotConfig: { ...second.slotConfig, slotWidths: [0.58, 0.42] } };
    }
  } else if (version === 5) {
    pages = kept();
    for (const n of [2, 3]) {
      const page = pages[n - 1];
      if (page) pages[n - 1] = withLayout(page, n);
      else pages.push(defaultPage(n));
    }
  } else if (version === 6) {
    pages = kept();
    if (pages.length < 4) pages.push(defaultPage(4));
  } else if (version === 7) {
    pages = kept();
    if (pages.length < 5) pages.push(defaultPage(5));
  }

  if (pages) state.pages = finalPass(pages);
  state.currentPage = current;
  return state;
}

/** The stored fields that are usable, each of the right shape; nothing else. */
export function sanitiseWidgetPages(stored: unknown): Partial<WidgetPageData> {
  if (!isRecord(stored)) return {};
  const out: Partial<WidgetPageData> = {};
  const pages = toPages(stored.pages);
  if (pages && pages.length > 0) out.pages = finalPass(pages.slice(0, MAX_PAGES));
  if (isIndex(stored.currentPage)) out.currentPage = stored.currentPage;
  return out;
}

function activeOf(pages: WidgetPage[], currentPage: number): SlotConfig {
  return pages[currentPage]?.slotConfig ?? defaultPage(1).slotConfig;
}

/** `pages` and `currentPage` with the derived value that follows them. */
function layoutState(pages: WidgetPage[], currentPage: number) {
  return { pages, currentPage, activeSlotConfig: activeOf(pages, currentPage) };
}

export function newPageId(pages: WidgetPage[]): string {
  const taken = new Set(pages.map((page) => page.id));
  let n = pages.length + 1;
  while (taken.has(`page-${n}`)) n++;
  return `page-${n}`;
}

export function createWidgetPageStore() {
  return create<WidgetPageState>()(
    persist(
      (set, get) => {
        const editCurrent = (edit: (config: SlotConfig) => SlotConfig | undefined) => {
          const { pages, currentPage } = get();
          const page = pages[currentPage];
          if (!page) return;
          const slotConfig = edit(page.slotConfig);
          if (!slotConfig) return;
          const next = pages.with(currentPage, { id: page.id, slotConfig });
          set(layoutState(next, currentPage));
        };
        const setSlot = (slot: number, widgetId: string | null) =>
          editCurrent((config) => {
            if (!isIndex(slot) || slot < 0 || slot >= config.slotCount) return undefined;
            return { ...config, slots: config.slots.with(slot, { widgetId }) };
          });

        return {
          ...layoutState(defaultPages(), 0),
          availableWidgets: [],
          registerWidgets: (availableWidgets) => set({ availableWidgets }),
          addPage: () => {
            const { pages } = get();
            if (pages.length >= MAX_PAGES) return;
            const page: WidgetPage = { id: newPageId(pages), slotConfig: layout([null, null]) };
            set(layoutState([...pages, page], pages.length));
          },
          removePage: (index) => {
            const { pages, currentPage } = get();
            if (!isIndex(index) || index < FIXED_PAGES || index >= pages.length) return;
            if (pages.length <= FIXED_PAGES) return;
            const next = pages.toSpliced(index, 1);
            set(layoutState(next, Math.min(currentPage, next.length - 1)));
          },
          setCurrentPage: (index) => {
            const { pages } = get();
            if (isIndex(index) && index >= 0 && index < pages.length) {
              set(layoutState(pages, index));
            }
          },
          setSlotWidths: (slotWidths) => editCurrent((config) => ({ ...config, slotWidths })),
          assignWidget: (slot, widgetId) => setSlot(slot, widgetId),
          removeWidget: (slot) => setSlot(slot, null),
        };
      },
      {
        name: WIDGET_PAGES_KEY,
        version: WIDGET_PAGES_VERSION,
        storage: changedFieldsStorage<WidgetPageData>(() => ({ pages: defaultPages(), currentPage: 0 })),
        partialize: ({ pages, currentPage }) => ({ pages, currentPage }),
        migrate: (state, version) =>
          migrateWidgetPages(state, version) as unknown as WidgetPageData,
        merge: (stored, current) => {
          const loaded = sanitiseWidgetPages(stored);
          const pages = loaded.pages ?? current.pages;
          const index = loaded.currentPage ?? current.currentPage;
          const currentPage = Math.min(Math.max(index, 0), pages.length - 1);
          return { ...current, ...layoutState(pages, currentPage) };
        },
      },
    ),
  );
}

export const useWidgetPageStore = createWidgetPageStore();
registerSyncedStore(WIDGET_PAGES_KEY, useWidgetPageStore);
