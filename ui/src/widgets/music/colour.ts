// The accent colour of an artwork: its average, lifted out of the dark.
import { useEffect, useState } from 'react';

export type Rgb = readonly [number, number, number];
/** The average colour of an image, or null when it cannot be read. */
export type Sampler = (url: string) => Promise<Rgb | null>;

export const MIN_LIGHTNESS = 0.62;

function toHsl([r, g, b]: Rgb): [number, number, number] {
  const [R, G, B] = [r / 255, g / 255, b / 255];
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === R ? (G - B) / d + (G < B ? 6 : 0) : max === G ? (B - R) / d + 2 : (R - G) / d + 4;
  return [h / 6, s, l];
}

function fromHsl([h, s, l]: [number, number, number]): Rgb {
  if (s === 0) return [l * 255, l * 255, l * 255].map(Math.round) as unknown as Rgb;
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const channel = (t: number) => {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  return [channel(h + 1 / 3), channel(h), channel(h - 1 / 3)].map((c) => Math.round(c * 255)) as unknown as Rgb;
}

/** Lightness raised to at least 0.62, hue and saturation kept; lighter colours unchanged. */
export function liftDark(rgb: Rgb): Rgb {
  const [h, s, l] = toHsl(rgb);
  return l < MIN_LIGHTNESS ? fromHsl([h, s, MIN_LIGHTNESS]) : rgb;
}

export const rgbText = ([r, g, b]: Rgb) => `rgb(${r},${g},${b})`;

const RGB = /^rgb\((\d{1,3}),(\d{1,3}),(\d{1,3})\)$/;
const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

/** rgb(r,g,b) with an alpha; any other text unchanged. */
export function withAlpha(colour: string, alpha: number): string {
  const m = RGB.exec(colour);
  return m ? `rgba(${m[1]},${m[2]},${m[3]},${alpha})` : colour;
}

/** As `withAlpha`, and #rgb or #rrggbb too. */
export function withAlphaOrHex(colour: string, alpha: number): string {
  const m = HEX.exec(colour.trim());
  if (!m) return withAlpha(colour, alpha);
  const hex = m[1]!.length === 3 ? [...m[1]!].map((c) => c + c).join('') : m[1]!;
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return `rgba(${r},${g},${b},${alpha})`;
}

/** Draws the image into one pixel, which averages it. Any failure, a tainted canvas too, is null. */
export const canvasSampler: Sampler = (url) =>
  new Promise((resolve) => {
    const image = new Image();
    // Without it a picture from another host taints the canvas and cannot be read.
    image.crossOrigin = 'anonymous';
    image.onload = () => {
      try {
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = 1;
        const context = canvas.getContext('2d');
        if (!context) return resolve(null);
        context.drawImage(image, 0, 0, 1, 1);
        const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
        resolve([r!, g!, b!]);
      } catch {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = url;
  });

// One load and one draw per artwork for the whole page.
const samples = new Map<string, Promise<Rgb | null>>();
let sampler: Sampler = canvasSampler;

/** For tests: the sampler, and a fresh page cache. */
export function setSampler(next: Sampler): void {
  sampler = next;
  samples.clear();
}

export async function accentOf(url: string, fallback = 'rgba(255,255,255,0.70)'): Promise<string> {
  let sample = samples.get(url);
  if (!sample) {
    sample = sampler(url).catch(() => null);
    samples.set(url, sample);
  }
  const rgb = await sample;
  return rgb ? rgbText(liftDark(rgb)) : fallback;
}

/**
 * The accent of `url`, `none` without one. Until a new URL's accent is known the last one
 * stays; a late answer for an older URL is dropped.
 */
export function useAccentColour(url: string | null, fallback: string, none: string): string {
  const [accent, setAccent] = useState<{ url: string; colour: string } | null>(null);
  useEffect(() => {
    if (!url) return;
    let current = true;
    void accentOf(url, fallback).then((colour) => current && setAccent({ url, colour }));
    return () => {
      current = false;
    };
  }, [url, fallback]);
  if (!url) return none;
  return accent ? accent.colour : fallback;
}
