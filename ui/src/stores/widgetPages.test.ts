import { beforeEach, describe, expect, it } from 'vitest';

import {
  createWidgetPageStore,
  defaultPage,
  defaultPages,
  migrateWidgetPages,
  WIDGET_PAGES_KEY,
  type WidgetPage,
} from './widgetPages';

const page = (id: string, ...widgetIds: (string | null)[]): WidgetPage => ({
  id,
  slotConfig: { slotCount: widgetIds.length, slots: widgetIds.map((widgetId) => ({ widgetId })) },
});
const ids = (pages: WidgetPage[]) => pages.map((p) => p.id);
const widgets = (p: WidgetPage) => p.slotConfig.slots.map((s) => s.widgetId);

const store = (state: unknown, version?: number) =>
  localStorage.setItem(WIDGET_PAGES_KEY, JSON.stringify(version === undefined ? { state } : { state, version }));
const stored = () => JSON.parse(localStorage.getItem(WIDGET_PAGES_KEY)!);

beforeEach(() => localStorage.clear());

describe('migration', () => {
  const custom = page('page-1', 'finance', 'todo');
  const empty2 = page('page-2', null, null);
  const three = [custom, page('page-2', 'a', 'b'), page('page-3', 'c')];

  it.each<[string, number | undefined, unknown, (pages: WidgetPage[]) => void]>([
    ['0: the old single layout becomes page 1', 0,
      { activeSlotConfig: custom.slotConfig },
      (p) => expect(p).toEqual([{ ...custom, id: 'page-1' }])],
    ['no version counts as 0', undefined,
      { activeSlotConfig: custom.slotConfig },
      (p) => expect(p).toEqual([custom])],
    ['1: the default page 1 only', 1, { pages: three },
      (p) => expect(p).toEqual([defaultPage(1)])],
    ['2: an empty second page gets the default page 2', 2, { pages: [custom, empty2] },
      (p) => expect(p).toEqual([custom, defaultPage(2)])],
    ['3: one page gets the default page 2, no more', 3, { pages: [custom] },
      (p) => expect(p).toEqual([custom, defaultPage(2)])],
    ['4: second page of two slots gets 0.58/0.42', 4, { pages: [custom, page('page-2', 'a', 'b')] },
      (p) => expect(p[1]!.slotConfig.slotWidths).toEqual([0.58, 0.42])],
    ['4: a second page of three slots keeps equal widths', 4, { pages: [custom, page('page-2', 'a', 'b', 'c')] },
      (p) => expect(p[1]!.slotConfig.slotWidths).toBeUndefined()],
    ['5: one page gets pages 2 and 3', 5, { pages: [custom] },
      (p) => expect(p).toEqual([custom, defaultPage(2), defaultPage(3)])],
    ['5: pages 2 and 3 are replaced, ids kept', 5,
      { pages: [custom, page('page-7', 'x'), page('page-6', 'y')] },
      (p) => {
        expect(ids(p)).toEqual(['page-1', 'page-7', 'page-6']);
        expect(p.slice(1).map(widgets)).toEqual([['weather', 'pomodoro'], ['finance']]);
      }],
    ['6: page 4 appended', 6, { pages: three },
      (p) => expect(p).toEqual([...three, defaultPage(4)])],
    ['7: page 5 appended', 7, { pages: [...three, defaultPage(4)] },
      (p) => expect(p).toEqual([...three, defaultPage(4), defaultPage(5)])],
    ['9: unchanged', 9, { pages: three }, (p) => expect(p).toEqual(three)],
    ['11: unchanged apart from the final pass', 11, { pages: [page('page-1', 'clock-tasks')] },
      (p) => expect(p).toEqual([page('page-1', 'todo')])],
    ['9: duplicate ids are mended', 9, { pages: [page('page-2', 'a'), page('page-2', 'b')] },
      (p) => expect(ids(p)).toEqual(['page-2', 'page-4'])],
    ['a fresh id never takes one a later page holds', 9,
      { pages: [page('page-1', 'a'), page('page-1', 'b'), page('page-4', 'c')] },
      (p) => expect(ids(p)).toEqual(['page-1', 'page-5', 'page-4'])],
    ['"clock-tasks" becomes "todo"', 8, { pages: [page('page-1', 'clock-tasks', 'weather')] },
      (p) => expect(widgets(p[0]!)).toEqual(['todo', 'weather'])],
  ])('%s', (_, version, state, check) => {
    store(state, version);
    const s = createWidgetPageStore().getState();
    check(s.pages);
    expect(stored().version).toBe(10);
    expect(stored().state.pages).toEqual(s.pages);
  });

  it('keeps the stored current page in the later rules, and resets it in the early ones', () => {
    expect(migrateWidgetPages({ pages: [custom], currentPage: 1 }, 3).currentPage).toBe(1);
    expect(migrateWidgetPages({ pages: [custom] }, 6).currentPage).toBe(0);
    expect(migrateWidgetPages({ pages: three, currentPage: 2 }, 1).currentPage).toBe(0);
  });
});

describe('stored data of the wrong shape', () => {
  it.each([
    ['pages not a list', { pages: 'x', currentPage: 0 }],
    ['pages empty', { pages: [], currentPage: 0 }],
    ['not JSON at all', null],
  ])('%s keeps the defaults', (_, state) => {
    if (state === null) localStorage.setItem(WIDGET_PAGES_KEY, '{oops');
    else store(state, 10);
    expect(createWidgetPageStore().getState().pages).toEqual(defaultPages());
  });

  it('pads short slots, drops widths that do not fit and clamps the current page', () => {
    store({
      pages: [
        { id: 'page-1', slotConfig: { slotCount: 3, slots: [{ widgetId: 'a' }] } },
        { id: 'page-2', slotConfig: { slotCount: 0, slots: [], slotWidths: [1] } },
        { id: 'page-3', slotConfig: { slotCount: 2, slots: [], slotWidths: [0.5, 0.4] } },
      ],
      currentPage: 9,
    }, 10);
    const s = createWidgetPageStore().getState();
    expect(s.pages.map(widgets)).toEqual([['a', null, null], [null], [null, null]]);
    expect(s.pages[1]!.slotConfig.slotWidths).toEqual([1]);
    expect(s.pages[2]!.slotConfig.slotWidths).toBeUndefined();
    expect(s.currentPage).toBe(2);
    expect(s.activeSlotConfig).toBe(s.pages[2]!.slotConfig);
  });

  it('takes only the persisted fields from a record', () => {
    store({ pages: defaultPages(), currentPage: 0, addPage: null, availableWidgets: 'x',
      activeSlotConfig: { slotCount: 9 } }, 10);
    const s = createWidgetPageStore().getState();
    expect(typeof s.addPage).toBe('function');
    expect(s.availableWidgets).toEqual([]);
    expect(s.activeSlotConfig).toEqual(defaultPage(1).slotConfig);
  });
});

describe('page actions', () => {
  const withPages = (n: number) => {
    const s = createWidgetPageStore();
    while (s.getState().pages.length < n) s.getState().addPage();
    return s;
  };

  it('adds pages with two empty slots up to eight, each made current', () => {
    const s = withPages(5);
    s.getState().addPage();
    expect(s.getState().pages[5]).toEqual(page('page-6', null, null));
    expect(s.getState().currentPage).toBe(5);
    while (s.getState().pages.length < 8) s.getState().addPage();
    s.getState().addPage();
    expect(s.getState().pages).toHaveLength(8);
  });

  it('numbers a new page past the ids in use', () => {
    store({ pages: [...defaultPages(), page('page-7', null)], currentPage: 0 }, 10);
    const s = createWidgetPageStore();
    s.getState().addPage();
    expect(s.getState().pages.at(-1)!.id).toBe('page-8');
  });

  it('never removes the first five pages, and clamps the current page', () => {
    const s = withPages(6);
    s.getState().removePage(4);
    expect(s.getState().pages).toHaveLength(6);
    s.getState().removePage(5);
    expect(ids(s.getState().pages)).toEqual(ids(defaultPages()));
    expect(s.getState().currentPage).toBe(4);
  });

  it('keeps the current page number when an earlier page goes', () => {
    const s = withPages(8);
    s.getState().setCurrentPage(6);
    s.getState().removePage(5);
    expect(s.getState().currentPage).toBe(6);
  });

  it('lets activeSlotConfig follow the current page and its slots', () => {
    const s = createWidgetPageStore();
    s.getState().setCurrentPage(2);
    expect(s.getState().activeSlotConfig).toEqual(defaultPage(3).slotConfig);
    s.getState().setCurrentPage(9);
    expect(s.getState().currentPage).toBe(2);
    s.getState().assignWidget(0, 'weather');
    s.getState().assignWidget(3, 'nowhere');
    expect(s.getState().activeSlotConfig.slots).toEqual([{ widgetId: 'weather' }]);
    s.getState().removeWidget(0);
    expect(s.getState().activeSlotConfig.slots).toEqual([{ widgetId: null }]);
    s.getState().setSlotWidths([1]);
    expect(stored().state.pages[2].slotConfig).toEqual({ slotCount: 1, slots: [{ widgetId: null }], slotWidths: [1] });
  });
});

describe('restart', () => {
  it('the first write after start stores the stored pages again', () => {
    const first = createWidgetPageStore();
    first.getState().assignWidget(0, 'weather');
    first.getState().addPage();
    const before = stored().state;

    const second = createWidgetPageStore();
    second.getState().registerWidgets([{ id: 'weather' }]);
    expect(stored().state).toEqual(before);
    expect(second.getState().pages).toEqual(before.pages);
  });
});
