import { describe, expect, it } from 'vitest';

import { speakerWaves } from './VolumeHud';

describe('speakerWaves', () => {
  it.each([[0, 0], [2, 0], [3, 1], [40, 1], [41, 2], [75, 2], [76, 3], [100, 3]])('level %i: %i waves', (level, waves) => {
    expect(speakerWaves(level)).toBe(waves);
  });
});
