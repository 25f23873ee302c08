import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { useWidgetPageStore, type SlotConfig, type WidgetPage } from '../../stores/widgetPages';
import { click, mount, settle, unmountAll } from '../../testing';
import { dragDivider, initialWidths, pageDirection, slotPx } from './layout';
import { WidgetGrid } from './WidgetGrid';

const config = (slotCount: number, slotWidths?: number[]): SlotConfig => ({
  slotCount,
  slots: Array.from({ length: slotCount }, () => ({ widgetId: null })),
  ...(slotWidths ? { slotWidths } : {}),
});

describe('slot widths', () => {
  it.each<[string, SlotConfig, number[]]>([
    ['stored', config(2, [0.58, 0.42]), [0.58, 0.42]],
    ['absent', config(3), [1 / 3, 1 / 3, 1 / 3]],
    ['for another count of slots', config(3, [0.5, 0.5]), [1 / 3, 1 / 3, 1 / 3]],
    ['not a number', config(2, [Number.NaN, 1]), [0.5, 0.5]],
    ['none at all', config(2, [0, 1]), [0.5, 0.5]],
    ['not the whole page', config(2, [0.3, 0.3]), [0.5, 0.5]],
  ])('%s: %j', (_, slots, widths) => expect(initialWidths(slots)).toEqual(widths));

  it.each<[string, number[], number, number, number[]]>([
    ['moves the pair', [0.25, 0.25, 0.5], 0, 0.1, [0.35, 0.15, 0.5]],
    ['stops the left at a tenth', [0.25, 0.25, 0.5], 0, -0.5, [0.1, 0.4, 0.5]],
    ['stops the right at a tenth', [0.5, 0.25, 0.25], 1, 0.5, [0.5, 0.4, 0.1]],
  ])('a drag %s, the pair keeping its sum', (_, widths, k, d, out) => {
    const moved = dragDivider(widths, k, d);
    moved.forEach((w, i) => expect(w).toBeCloseTo(out[i]!, 10));
    expect(moved[k]! + moved[k + 1]!).toBeCloseTo(widths[k]! + widths[k + 1]!, 10);
  });

  it('lays the slots out between 7 px dividers; a slot without a share takes 1/n', () => {
    expect(slotPx([0.5, 0.5], 2, 487)).toEqual([240, 240]);
    expect(slotPx([0.5], 2, 487)).toEqual([240, 240]);
    expect(slotPx([1], 1, 300)).toEqual([300]);
  });

  it('slides a later page up from below and an earlier one down from above', () => {
    expect([pageDirection(1, 3), pageDirection(3, 1)]).toEqual([1, -1]);
  });
});

describe('the widget grid', () => {
  let fake: FakeBridge;
  const width = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth')!;
  beforeAll(() => Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 700 }));
  afterAll(() => Object.defineProperty(HTMLElement.prototype, 'clientWidth', width));

  const page = (id: string, ids: (string | null)[], slotWidths?: number[]): WidgetPage => ({
    id,
    slotConfig: { slotCount: ids.length, slots: ids.map((widgetId) => ({ widgetId })), ...(slotWidths ? { slotWidths } : {}) },
  });
  const Clock = () => <span data-view="clock" />;

  beforeEach(() => {
    localStorage.clear();
    fake = installFakeBridge();
    fake.reply('open_control_center', null);
    useWidgetPageStore.setState({
      pages: [page('page-1', ['clock', null, 'gone'], [0.2, 0.3, 0.5])],
      currentPage: 0,
      availableWidgets: [{ id: 'clock', component: Clock }],
    });
  });
  afterEach(async () => {
    await unmountAll();
    removeFakeBridge();
  });

  const widths = (host: HTMLElement) => [...host.querySelectorAll<HTMLElement>('[data-slot]')].map((s) => parseFloat(s.style.width));
  const stored = () => useWidgetPageStore.getState().pages[0]!.slotConfig.slotWidths;
  const mouse = (type: string, target: EventTarget, clientX: number) =>
    settle(() => target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX })));

  it('shows the registered widget, and "Add widget" for an empty slot and an unknown id, which opens the settings window', async () => {
    const m = await mount(<WidgetGrid />);
    expect(m.all('[data-view="clock"]')).toHaveLength(1);
    expect(m.all('[data-placeholder]').map((p) => p.textContent)).toEqual(['Add widget', 'Add widget']);
    await click(m.host.querySelector('[data-placeholder]'));
    expect(fake.argsOf('open_control_center')).toEqual([{}]);
  });

  it('moves a divider with the mouse and stores the widths only on release', async () => {
    const m = await mount(<WidgetGrid />);
    // 700 px less two dividers.
    expect(widths(m.host)).toEqual([137.2, 205.8, 343]);
    const divider = m.host.querySelector('[data-divider]')!;
    await mouse('mousedown', divider, 100);
    expect(document.body.style.cursor).toBe('col-resize');
    await mouse('mousemove', window, 170);
    await mouse('mousemove', window, 240);
    expect(widths(m.host)[0]).toBeCloseTo(0.4 * 686, 6);
    expect(stored()).toEqual([0.2, 0.3, 0.5]);
    await mouse('mousemove', window, 1000);
    await mouse('mouseup', window, 1000);
    expect(document.body.style.cursor).toBe('');
    const [a, b, c] = stored()!;
    expect([a, b, c]).toEqual([expect.closeTo(0.4, 10), expect.closeTo(0.1, 10), 0.5]);
  });

  it('gives every slot the same share on a double click, and follows widths the store is given', async () => {
    const m = await mount(<WidgetGrid />);
    await settle(() => m.host.querySelectorAll('[data-divider]')[1]!.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    expect(stored()).toEqual([1 / 3, 1 / 3, 1 / 3]);
    await settle(() => useWidgetPageStore.getState().setSlotWidths([0.5, 0.25, 0.25]));
    expect(widths(m.host)).toEqual([343, 171.5, 171.5]);
  });
});
