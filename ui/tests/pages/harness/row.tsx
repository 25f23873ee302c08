// The collapsed row with each of its pills, as the lintel's collapsed face holds it: the file
// share, the CI run and the next event, and without any the clock alone. (What plays comes from
// the page's one media session; the lintel page's own test shows it.)
import { MotionConfig } from 'motion/react';
import { createRoot } from 'react-dom/client';

import { CollapsedRow } from '../../../src/lintel/collapsed/CollapsedRow';
import { ciLook } from '../../../src/lintel/collapsed/choose';
import type { LeftItem } from '../../../src/lintel/collapsed/leftItem';
import { styleNonce } from '../../../src/shared/styleNonce';
import '../../../src/styles/index.css';

const run = (status: string, conclusion: string | null) => {
  const r = { repo: 'hello-world', status, conclusion, updatedAt: Date.now() };
  return { kind: 'ci', run: r, look: ciLook(r)! } as const;
};

const ROWS: [string, LeftItem | null][] = [
  ['file-serving', { kind: 'file', text: '3 files', connected: false }],
  ['file-connected', { kind: 'file', text: 'Pixel 8', connected: true }],
  ['ci-building', run('in_progress', null)],
  ['ci-passed', run('completed', 'success')],
  ['ci-failed', run('completed', 'failure')],
  ['event', { kind: 'event', text: 'Design review · 12m' }],
  ['nothing', null],
];

createRoot(document.getElementById('root')!).render(
  <MotionConfig nonce={styleNonce()}>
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
    </div>
  </MotionConfig>,
);
