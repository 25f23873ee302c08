// The committed font is generated (fonts/make_dot_matrix.py): check it is the face the pages name.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

const file = join(dirname(fileURLToPath(import.meta.url)), '../../public/fonts/LEDDotMatrix.ttf');
const bytes = readFileSync(file);
const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

function table(tag: string): number {
  const count = data.getUint16(4);
  for (let i = 0; i < count; i++) {
    const entry = 12 + i * 16;
    if (bytes.toString('latin1', entry, entry + 4) === tag) return data.getUint32(entry + 8);
  }
  throw new Error(`no ${tag} table`);
}

// Windows-platform names, which browsers read.
function names(): Map<number, string> {
  const base = table('name');
  const strings = base + data.getUint16(base + 4);
  const found = new Map<number, string>();
  for (let i = 0; i < data.getUint16(base + 2); i++) {
    const record = base + 6 + i * 12;
    if (data.getUint16(record) !== 3) continue;
    const start = strings + data.getUint16(record + 10);
    const utf16be = Buffer.from(bytes.subarray(start, start + data.getUint16(record + 8)));
    found.set(data.getUint16(record + 6), utf16be.swap16().toString('utf16le'));
  }
  return found;
}

describe('the dot-matrix font', () => {
  it('is a TrueType font of 101 glyphs at 2048 units per em', () => {
    expect(data.getUint32(0)).toBe(0x00010000);
    expect(data.getUint16(table('head') + 18)).toBe(2048);
    expect(data.getUint16(table('maxp') + 4)).toBe(101);
  });

  it('is "LED Dot-Matrix" Regular', () => {
    const found = names();
    expect(found.get(1)).toBe('LED Dot-Matrix');
    expect(found.get(2)).toBe('Regular');
  });
});
