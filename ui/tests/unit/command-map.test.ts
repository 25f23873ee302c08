// The pages' command map against the core: the names its sources serve and the bridge's vocabulary.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

import { COMMANDS } from '../../src/bridge/commands';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(h|cpp)$/.test(entry.name) ? [path] : [];
  });
}

// The names of the core's command rows and of the shell's plugin table.
const served = new Set(
  sources(join(root, 'src')).flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(/\bCommand\{\s*"([^"]+)"/g)].map((m) => m[1]!),
  ),
);
// The bridge's whole vocabulary, the commands that features still to come will serve included.
const vocabulary = new Set(
  [...readFileSync(join(root, 'tests/fakes/command_names.h'), 'utf8').matchAll(/^\s*"([a-z_]+)",$/gm)].map(
    (m) => m[1]!,
  ),
);
const names = Object.keys(COMMANDS);

describe('the command map', () => {
  it('reads the core and the vocabulary it is checked against', () => {
    expect(served.has('get_audio_info')).toBe(true);
    expect(served.has('plugin:log|log')).toBe(true);
    expect(vocabulary.size).toBe(63);
  });

  it('names every command the core serves', () => {
    const missing = [...served].filter((name) => !name.startsWith('plugin:') && !names.includes(name));
    expect(missing).toEqual([]);
  });

  it('names only commands that are served or that a feature still to come will serve', () => {
    const unknown = names.filter(
      (name) => !served.has(name) && (name.startsWith('plugin:') || !vocabulary.has(name)),
    );
    expect(unknown).toEqual([]);
  });
});
