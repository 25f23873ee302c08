import { afterEach, describe, expect, it, vi } from 'vitest';

import { badgeFor } from './badges';
import {
  accentOf,
  canvasSampler,
  liftDark,
  setSampler,
  withAlpha,
  withAlphaOrHex,
  type Rgb,
} from './colour';
import { refreshInterval } from './SeekBar';
import { remainingText, timeText } from './time';

describe('time labels', () => {
  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [60_000, '1:00'],
    [3_725_000, '62:05'],
  ])('%i ms reads %s', (ms, text) => expect(timeText(ms)).toBe(text));

  it('shows what is left, or nothing without a length', () => {
    expect(remainingText(0, 3_725_000)).toBe('-62:05');
    expect(remainingText(3_000, 0)).toBe('');
  });
});

describe('the seek bar', () => {
  it.each([
    [200_000, 400, 1, 250],
    [200_000, 400, 2, 250],
    [60_000, 400, 2, 75],
    [10_000, 400, 1, 60],
    [200_000, 0, 1, 250],
    [0, 400, 1, 250],
  ])('refreshes a %i ms track on %i px at %i dpr every %i ms', (duration, width, dpr, ms) => {
    expect(refreshInterval(duration, width, dpr)).toBe(ms);
  });
});

describe('source badges', () => {
  it.each([
    ['SPOTIFY.exe', 'spotify'],
    ['ytmusic', 'ytmusic'],
    ['com.youtube music.app', 'ytmusic'],
    ['youtube', 'youtube'],
    ['apple music', 'apple'],
    ['AppleInc.AppleMusicWin', 'apple'],
    ['amazon music', 'prime'],
    ['amzn.music', 'amazonMusic'],
    ['org.videolan.vlc', 'vlc'],
    ['microsoft.zunemusic_groove', 'mediaPlayer'],
    ['mpv', 'note'],
    ['', 'note'],
  ])('%j gets %s', (app, logo) => expect(badgeFor(app).logo).toBe(logo));
});

describe('colours', () => {
  it.each<[Rgb, Rgb]>([
    [[0, 0, 0], [158, 158, 158]],
    [[230, 200, 180], [230, 200, 180]],
    // L about 0.59: lifted, although it looks light.
    [[200, 150, 100], [204, 158, 112]],
  ])('lifts %j to %j', (rgb, lifted) => expect(liftDark(rgb)).toEqual(lifted));

  it('keeps the hue of a dark colour', () => {
    const [r, g, b] = liftDark([10, 20, 90]);
    expect(b).toBeGreaterThan(r);
    expect(b).toBeGreaterThan(g);
    expect((Math.max(r, g, b) + Math.min(r, g, b)) / 2 / 255).toBeCloseTo(0.62, 2);
  });

  it('adds an alpha to rgb() and, in its second form, to hex colours', () => {
    expect(withAlpha('rgb(1,2,3)', 0.5)).toBe('rgba(1,2,3,0.5)');
    expect(withAlpha('#abc', 0.5)).toBe('#abc');
    expect(withAlpha('rgba(1,2,3,0.2)', 0.5)).toBe('rgba(1,2,3,0.2)');
    expect(withAlphaOrHex('#abc', 0.5)).toBe('rgba(170,187,204,0.5)');
    expect(withAlphaOrHex(' #AABBCC ', 0.25)).toBe('rgba(170,187,204,0.25)');
    expect(withAlphaOrHex('rgb(1,2,3)', 0.5)).toBe('rgba(1,2,3,0.5)');
    expect(withAlphaOrHex('#abcd', 0.5)).toBe('#abcd');
  });
});

describe('the accent of an artwork', () => {
  afterEach(() => {
    setSampler(canvasSampler);
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('is the lifted average, once per image for the page, else the fallback', async () => {
    const sampler = vi.fn(async (url: string) => (url === 'a' ? ([0, 0, 0] as Rgb) : null));
    setSampler(sampler);
    expect(await accentOf('a', 'rgb(80,80,80)')).toBe('rgb(158,158,158)');
    expect(await accentOf('a', 'rgb(80,80,80)')).toBe('rgb(158,158,158)');
    expect(sampler).toHaveBeenCalledTimes(1);
    expect(await accentOf('b', 'rgb(80,80,80)')).toBe('rgb(80,80,80)');
    setSampler(() => Promise.reject(new Error('decode failed')));
    expect(await accentOf('c')).toBe('rgba(255,255,255,0.70)');
  });

  // A picture from another host that was drawn without CORS: reading the canvas throws.
  class LoadingImage {
    crossOrigin: string | null = null;
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    set src(_url: string) {
      queueMicrotask(() => this.onload?.());
    }
  }

  it('asks for the picture anonymously and takes a tainted canvas as a failure', async () => {
    const images: LoadingImage[] = [];
    vi.stubGlobal(
      'Image',
      class extends LoadingImage {
        constructor() {
          super();
          images.push(this);
        }
      },
    );
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
      drawImage() {},
      getImageData() {
        throw new DOMException('The canvas has been tainted', 'SecurityError');
      },
    } as unknown as CanvasRenderingContext2D);
    setSampler(canvasSampler);
    expect(await accentOf('https://is1-ssl.mzstatic.com/a.jpg', 'rgb(80,80,80)')).toBe('rgb(80,80,80)');
    expect(images[0]?.crossOrigin).toBe('anonymous');
  });

  it('reads the one pixel it drew', async () => {
    vi.stubGlobal('Image', LoadingImage);
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
      drawImage() {},
      getImageData: () => ({ data: new Uint8ClampedArray([230, 200, 180, 255]) }),
    } as unknown as CanvasRenderingContext2D);
    setSampler(canvasSampler);
    expect(await accentOf('x.png')).toBe('rgb(230,200,180)');
  });
});
