import { describe, expect, it } from 'vitest';

import { collapsedBadge } from './badges';
import { chooseLayer, chooseLeftItem, ciLook, fileShareText, type LeftInputs } from './choose';
import { artistColour, titleColour, withAlpha } from './colour';
import { marqueeOffset, marqueeStepMs } from './marquee';
import { nextEventText } from './nextEvent';
import type { EventsByDay } from './sources';

describe('the layers', () => {
  it.each([
    [{ hudUp: true, alertCurrent: true, activityShown: true }, 'hud'],
    [{ hudUp: false, alertCurrent: true, activityShown: true }, 'alert'],
    [{ hudUp: false, alertCurrent: false, activityShown: true }, 'activity'],
    [{ hudUp: false, alertCurrent: false, activityShown: false }, 'row'],
  ])('%j shows %s', (inputs, layer) => expect(chooseLayer(inputs)).toBe(layer));
});

describe('the left item', () => {
  const none: LeftInputs = { playing: false, fileShare: false, ci: false, nextEvent: false };
  it.each<[Partial<LeftInputs>, string | null]>([
    [{ playing: true, fileShare: true, ci: true, nextEvent: true }, 'media'],
    [{ fileShare: true, ci: true, nextEvent: true }, 'file'],
    [{ ci: true, nextEvent: true }, 'ci'],
    [{ nextEvent: true }, 'event'],
    [{}, null],
  ])('%j leads to %s', (inputs, kind) => expect(chooseLeftItem({ ...none, ...inputs })).toBe(kind));

  it.each([
    ['serving', 3, null, '3 files'],
    ['serving', 1, null, '1 file'],
    ['serving', 0, null, '0 files'],
    ['connected', 2, null, 'Device'],
    ['connected', 2, 'Pixel 8', 'Pixel 8'],
  ] as const)('a share %s with %i files (%s) reads %s', (status, n, device, text) => {
    expect(fileShareText(status, n, device)).toBe(text);
  });

  it.each([
    ['in_progress', null, '#FF9500 building'],
    ['queued', null, '#FF9500 building'],
    ['completed', 'success', '#30D158 passed'],
    ['completed', 'failure', '#FF3B30 failed'],
    ['completed', 'cancelled', '#FF3B30 failed'],
    ['completed', 'skipped', '#8E8E93 done'],
    // Would draw nothing, so it is not chosen: the clock takes the centre.
    ['waiting', 'success', null],
  ])('a run %s / %s draws %s', (status, conclusion, look) => {
    const drawn = ciLook({ repo: 'r', status, conclusion, updatedAt: 0 });
    expect(drawn && `${drawn.colour} ${drawn.word}`).toBe(look);
  });
});

describe('the next event', () => {
  const day = (events: [string, string, boolean?][]) => events.map(([title, start, allDay = false]) => ({ title, start, allDay }));
  const at = (iso: string) => new Date(`${iso}`);

  it.each<[string, EventsByDay, string, string | null]>([
    ['20 s away counts as a minute', { '2026-03-07': day([['Standup', '2026-03-07T09:00:20']]) }, '2026-03-07T09:00:00', 'Standup · 1m'],
    ['the earliest of the coming half hour', { '2026-03-07': day([['Later', '2026-03-07T09:25:00'], ['Sooner', '2026-03-07T09:10:00']]) },
      '2026-03-07T09:00:00', 'Sooner · 10m'],
    ['exactly 30 minutes away', { '2026-03-07': day([['Review', '2026-03-07T09:30:00']]) }, '2026-03-07T09:00:00', 'Review · 30m'],
    ['31 minutes away is too far', { '2026-03-07': day([['Review', '2026-03-07T09:31:00']]) }, '2026-03-07T09:00:00', null],
    ['begun is gone', { '2026-03-07': day([['Standup', '2026-03-07T09:00:00']]) }, '2026-03-07T09:00:00', null],
    ['all-day events do not count', { '2026-03-07': day([['Holiday', '2026-03-07T09:10:00', true]]) }, '2026-03-07T09:00:00', null],
    ['after midnight, seen before it', { '2026-03-08': day([['Launch', '2026-03-08T00:10:00']]) }, '2026-03-07T23:50:00', 'Launch · 20m'],
    ['a 14-character title whole', { '2026-03-07': day([['Fourteen chars', '2026-03-07T09:05:00']]) }, '2026-03-07T09:00:00', 'Fourteen chars · 5m'],
    ['a 15-character title cut', { '2026-03-07': day([['Fifteen chars!!', '2026-03-07T09:05:00']]) }, '2026-03-07T09:00:00', 'Fifteen chars… · 5m'],
    // The pizza is the 13th character but the 13th and 14th UTF-16 units.
    ['an emoji at the cut is kept whole', { '2026-03-07': day([['Team lunch! 🍕 today', '2026-03-07T09:05:00']]) }, '2026-03-07T09:00:00', 'Team lunch! 🍕… · 5m'],
  ])('%s', (_, events, now, text) => expect(nextEventText(events, at(now))).toBe(text));
});

describe('the title marquee', () => {
  it.each([
    [0, 50, 1, 0],
    [1000, 50, 1, 12],
    [1040, 50, 1, 12],
    [1042, 50, 1, 13],
    [1020, 50, 2, 12],
    [1021, 50, 2, 12.5],
    [10_000, 50, 1, 50],
  ])('%i ms into the scroll, %i px over, at %i device px per px, is at %d', (elapsed, overflow, dpr, offset) => {
    expect(marqueeOffset(elapsed, overflow, dpr)).toBe(offset);
  });

  it('steps one device pixel at a time', () => {
    expect(marqueeStepMs(1)).toBeCloseTo(83.33, 2);
    expect(marqueeStepMs(2)).toBeCloseTo(41.67, 2);
  });
});

describe('the title colour', () => {
  it.each([
    ['rgb(10, 20, 30)', 'rgba(10,20,30,1)'],
    ['#0A141E', 'rgba(10,20,30,1)'],
    ['rgba(10,20,30,0.4)', 'rgba(10,20,30,0.4)'],
    [null, 'rgba(255,255,255,0.70)'],
  ])('an accent %s gives %s', (accent, colour) => expect(titleColour(accent)).toBe(colour));

  it('gives the artist the same colour at alpha 0.52', () => {
    expect(artistColour('rgba(10,20,30,1)')).toBe('rgba(10,20,30,0.52)');
    expect(artistColour('rgba(255,255,255,0.70)')).toBe('rgba(255,255,255,0.52)');
    expect(withAlpha('hsl(1 2% 3%)', 0.5)).toBe('hsl(1 2% 3%)');
  });
});

describe('the source badge', () => {
  it.each([
    ['spotify.exe', 'spotify'],
    ['Netflix', 'netflix'],
    ['ytmusic', 'ytmusic'],
    ['chrome youtube music', 'ytmusic'],
    ['youtube', 'youtube'],
    ['applemusic', 'applemusic'],
    ['org.gnome.music', 'applemusic'],
    ['amazon music', 'prime'],
    ['primevideo', 'prime'],
    ['instagram', 'instagram'],
    ['x.com', 'x'],
    ['twitter', 'x'],
    ['vlc', null],
  ])('%s shows %s', (app, badge) => expect(collapsedBadge(app)).toBe(badge));
});
