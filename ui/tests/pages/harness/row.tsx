// The collapsed row with each of its left items, as the lintel's collapsed face holds it: what
// plays (a title that fits and one that scrolls), the file share, the CI run and the next event.
import { createRoot } from 'react-dom/client';

import { CollapsedRow } from '../../../src/lintel/collapsed/CollapsedRow';
import { ciLook } from '../../../src/lintel/collapsed/choose';
import type { LeftItem } from '../../../src/lintel/collapsed/leftItem';
import { useNowPlayingStore, type NowPlaying } from '../../../src/stores/nowPlaying';
import '../../../src/styles/index.css';

// A 2 × 2 picture in four colours.
const ARTWORK =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DwHwyBNDMDA8N/AMsXB/9ChpFaAAAAAElFTkSuQmCC';

useNowPlayingStore.setState({ accentColour: async () => 'rgb(255, 120, 80)' });

const track = (title: string, artist: string, sourceApp: string): NowPlaying => ({
  title, artist, sourceApp, isPlaying: true, artworkUrl: ARTWORK,
});
const run = (status: string, conclusion: string | null) => {
  const r = { repo: 'hello-world', status, conclusion, updatedAt: Date.now() };
  return { kind: 'ci', run: r, look: ciLook(r)! } as const;
};

const ROWS: [string, LeftItem | null][] = [
  ['media-short', { kind: 'media', track: track('Intro', 'The xx', 'spotify') }],
  ['media-long', { kind: 'media', track: track('A title far too long to fit in the row at once', 'Some Band', 'youtube') }],
  ['file-serving', { kind: 'file', text: '3 files', connected: false }],
  ['file-connected', { kind: 'file', text: 'Pixel 8', connected: true }],
  ['ci-building', run('in_progress', null)],
  ['ci-passed', run('completed', 'success')],
  ['ci-failed', run('completed', 'failure')],
  ['event', { kind: 'event', text: 'Design review · 12m' }],
  ['nothing', null],
];

createRoot(document.getElementById('root')!).render(
  <div style={{ display: 'flex', flexDirection: 'column', gap: 8, padding: 12, background: '#fff' }}>
    {ROWS.map(([name, left]) => (
      <div
        key={name}
        data-scene={name}
        style={{ position: 'relative', width: 320, height: 36, background: '#000', borderRadius: '0 0 14px 14px', overflow: 'hidden' }}
      >
        <CollapsedRow left={left} />
      </div>
    ))}
  </div>,
);
