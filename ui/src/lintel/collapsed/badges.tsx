// The small mark of the app that plays, at the artwork's corner.
import { SourceBadge } from '../../widgets/music/SourceBadge';


export type Badge = 'spotify' | 'netflix' | 'ytmusic' | 'youtube' | 'applemusic' | 'prime' | 'instagram' | 'x';

/** By the first test that holds on the lower-cased app id. */
export function collapsedBadge(sourceApp: string): Badge | null {
  const s = sourceApp.toLowerCase();
  if (s.includes('spotify')) return 'spotify';
  if (s.includes('netflix')) return 'netflix';
  if (s.includes('ytmusic') || s.includes('youtube music')) return 'ytmusic';
  if (s.includes('youtube')) return 'youtube';
  if (s.includes('apple') || (s.includes('music') && !s.includes('amazon') && !s.includes('youtube'))) return 'applemusic';
  if (s.includes('amazon') || s.includes('prime')) return 'prime';
  if (s.includes('instagram')) return 'instagram';
  if (s.includes('twitter') || s.includes('x.com')) return 'x';
  return null;
}

// The music widget's marks, by a word its own rules give each of them.
const MARK: Record<Badge, string> = {
  spotify: 'spotify',
  netflix: 'netflix',
  ytmusic: 'ytmusic',
  youtube: 'youtube',
  applemusic: 'apple',
  prime: 'prime',
  instagram: 'instagram',
  x: 'x.com',
};

/** At the artwork's bottom-right corner, 2 px outside it: Spotify's at 10 px, the others at 14. */
export function CornerBadge({ badge }: { badge: Badge }) {
  return (
    <span data-corner-badge={badge} className="absolute" style={{ right: -2, bottom: -2 }}>
      <SourceBadge sourceApp={MARK[badge]} size={badge === 'spotify' ? 10 : 14} />
    </span>
  );
}
