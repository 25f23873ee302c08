import { describe, expect, it } from 'vitest';

import { lintelGeometry, type LintelInputs } from './geometry';

const base: LintelInputs = {
  expanded: false,
  module: null,
  slotCount: 2,
  slimLintel: false,
  alert: null,
  hudUp: false,
  activityPillWidth: null,
  rowItem: false,
};

describe('lintelGeometry', () => {
  it.each<[string, Partial<LintelInputs>, { shape?: object; hitRect?: object; drawn?: object; radius?: number; windowHeight?: number }]>([
    ['a left item in the row, defaults', { rowItem: true },
      { shape: { w: 320, h: 36 }, hitRect: { x: 250, y: 0, w: 320, h: 50 } }],
    ['no left item', {}, { shape: { w: 116, h: 36 }, hitRect: { x: 352, y: 0, w: 116, h: 50 },
      drawn: { x: 352, y: 0, w: 116, h: 35 }, radius: 14 }],
    ['slim', { slimLintel: true, rowItem: true, collapsedWidth: 480 },
      { shape: { w: 116, h: 5 }, hitRect: { x: 260, y: 0, w: 300, h: 28 }, drawn: { x: 352, y: 0, w: 116, h: 4 },
        radius: 3 }],
    ['slim gives way to a display', { slimLintel: true, hudUp: true },
      { shape: { w: 200, h: 36 }, hitRect: { x: 310, y: 0, w: 200, h: 50 } }],
    ['a display over media', { hudUp: true, rowItem: true }, { shape: { w: 200, h: 36 } }],
    ['an alert over the pill', { alert: { w: 360, h: 64 }, activityPillWidth: 240 },
      { shape: { w: 360, h: 64 }, hitRect: { x: 230, y: 0, w: 360, h: 78 } }],
    ['the pill over media', { activityPillWidth: 240, rowItem: true }, { shape: { w: 240, h: 58 } }],
    ['no pill in slim mode', { activityPillWidth: 240, slimLintel: true }, { shape: { w: 116, h: 5 } }],
    ['open, 2-slot page', { expanded: true, module: 'widgetGrid' },
      { shape: { w: 487, h: 210 }, hitRect: { x: 166.5, y: 0, w: 487, h: 224 }, windowHeight: 290 }],
    ['open, 3 slots', { expanded: true, module: 'widgetGrid', slotCount: 3 }, { shape: { w: 700, h: 210 } }],
    ['open, no module: music at the page size', { expanded: true }, { shape: { w: 487, h: 210 } }],
    ['open "llmUsage"', { expanded: true, module: 'llmUsage' }, { shape: { w: 460, h: 280 }, windowHeight: 360 }],
    ['open "home"', { expanded: true, module: 'home' },
      { shape: { w: 560, h: 148 }, windowHeight: 228, drawn: { x: 130, y: 0, w: 560, h: 147 }, radius: 22 }],
    ['open "shelf"', { expanded: true, module: 'shelf' }, { shape: { w: 400, h: 200 } }],
    ['open "filedrop"', { expanded: true, module: 'filedrop' }, { shape: { w: 480, h: 260 } }],
    ['collapsed, no module', {}, { windowHeight: 290 }],
    ['collapsedHeight 48', { collapsedHeight: 48 }, { shape: { w: 116, h: 48 }, windowHeight: 290 }],
    ['slim while expanded is not slim', { slimLintel: true, expanded: true, module: 'home' },
      { shape: { w: 560, h: 148 } }],
  ])('%s', (_, inputs, expected) => {
    expect(lintelGeometry({ ...base, ...inputs })).toMatchObject(expected);
  });
});
