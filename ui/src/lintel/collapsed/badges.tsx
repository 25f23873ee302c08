// The small mark of the app that plays, at the artwork's corner.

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

const LOOKS: Record<Badge, { background: string; mark: string; colour?: string }> = {
  spotify: { background: '#1DB954', mark: '≋', colour: '#000' },
  netflix: { background: '#000', mark: 'N', colour: '#E50914' },
  ytmusic: { background: '#FF0000', mark: '▶' },
  youtube: { background: '#FF0000', mark: '▶' },
  applemusic: { background: 'linear-gradient(135deg, #FA233B, #FB5C74)', mark: '♪' },
  prime: { background: '#1A98FF', mark: 'P' },
  instagram: { background: 'linear-gradient(45deg, #F58529, #DD2A7B, #8134AF)', mark: '◎' },
  x: { background: '#000', mark: '𝕏' },
};

export function SourceBadge({ badge }: { badge: Badge }) {
  const look = LOOKS[badge];
  const size = badge === 'spotify' ? 10 : 14;
  return (
    <span
      data-badge={badge}
      className="absolute flex items-center justify-center"
      style={{
        right: -2,
        bottom: -2,
        width: size,
        height: size,
        borderRadius: badge === 'youtube' ? 3 : size / 2,
        background: look.background,
        color: look.colour ?? '#fff',
        fontSize: size * 0.62,
        fontWeight: 800,
        lineHeight: 1,
        boxShadow: '0 0 0 1.5px #000',
      }}
    >
      {look.mark}
    </span>
  );
}
