// The 20 px mark of the service that plays, drawn in our own simple shapes on a 24-unit grid.
import type { ReactNode } from 'react';

import { badgeFor, type Logo } from './badges';

const text = (t: string, size = 15) => (
  <text x="12" y="12" dy="0.36em" textAnchor="middle" fontSize={size} fontWeight={800} fontFamily="Geist, sans-serif">
    {t}
  </text>
);

const LOGOS: Record<Logo, ReactNode> = {
  spotify: (
    <>
      <circle cx="12" cy="12" r="11" />
      <path d="M6 9.2c4-1.2 8.4-.9 12 1M6.8 12.6c3.4-.9 6.8-.6 9.8.9M7.6 15.8c2.6-.6 5.2-.4 7.4.7" stroke="#000" strokeWidth="1.8" strokeLinecap="round" fill="none" />
    </>
  ),
  ytmusic: (
    <>
      <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" strokeWidth="2.4" />
      <path d="M9.5 7.5v9l7-4.5z" />
    </>
  ),
  youtube: <path d="M3 7.5C3 5.6 4.6 4 6.5 4h11C19.4 4 21 5.6 21 7.5v9c0 1.9-1.6 3.5-3.5 3.5h-11C4.6 20 3 18.4 3 16.5zM10 8.5v7l6-3.5z" fillRule="evenodd" />,
  netflix: <path d="M6 3h3.2l5.6 12.4V3H18v18h-3.2L9.2 8.6V21H6z" />,
  apple: <path d="M16 3v11.5a3 3 0 1 1-2-2.8V7l-5 1.2v8.3a3 3 0 1 1-2-2.8V6.5z" />,
  instagram: (
    <>
      <rect x="3" y="3" width="18" height="18" rx="5.5" fill="none" stroke="currentColor" strokeWidth="2.2" />
      <circle cx="12" cy="12" r="4" fill="none" stroke="currentColor" strokeWidth="2.2" />
      <circle cx="17.3" cy="6.7" r="1.3" />
    </>
  ),
  x: <path d="M4 3h4.8l11.2 18h-4.8zM17.6 3h2.4l-6.6 7.6-1.3-1.9zM6.5 21H4l7-8 1.3 1.9z" />,
  prime: text('P', 17),
  amazonMusic: (
    <>
      <path d="M13 3v9.3a2.8 2.8 0 1 1-1.8-2.6V3z" />
      <path d="M4.5 16.5c4.6 3.2 10.4 3.2 15 0" stroke="#FF9900" strokeWidth="2" strokeLinecap="round" fill="none" />
    </>
  ),
  tidal: <path d="M12 4l4 4-4 4-4-4zM4 8l4 4-4 4-4-4zM20 8l4 4-4 4-4-4zM12 12l4 4-4 4-4-4z" transform="translate(0 -1) scale(1 1.05)" />,
  deezer: <path d="M3 16h4v3H3zM8.5 16h4v3h-4zM14 16h4v3h-4zM8.5 11.5h4v3h-4zM14 11.5h4v3h-4zM14 7h4v3h-4zM19.5 16H23v3h-3.5zM19.5 11.5H23v3h-3.5zM19.5 7H23v3h-3.5zM19.5 2.5H23v3h-3.5z" transform="translate(-1 1)" />,
  soundcloud: <path d="M10 8.5a5.5 5.5 0 0 1 10.2 2.6A3.5 3.5 0 0 1 19.5 18H10zM7 10h1.6v8H7zM4 12h1.6v6H4zM1.2 14h1.4v4H1.2z" />,
  gaana: text('G'),
  wynk: text('W'),
  iheart: <path d="M12 20.5l-1.3-1.2C5.8 14.9 3 12.3 3 9a4.6 4.6 0 0 1 9-1.5A4.6 4.6 0 0 1 21 9c0 3.3-2.8 5.9-7.7 10.3z" />,
  pandora: <path d="M6 3h6.5a6 6 0 0 1 0 12H10v6H6z" />,
  napster: text('N'),
  mixcloud: <path d="M7 18a4.5 4.5 0 0 1-.6-9A6.5 6.5 0 0 1 18.8 9a4.5 4.5 0 0 1-.8 9z" />,
  bandcamp: <path d="M8 6h15l-7 12H1z" />,
  lastfm: text('fm', 12),
  shazam: (
    <>
      <circle cx="12" cy="12" r="11" />
      <path d="M10.5 7.5l-3 3a2.1 2.1 0 0 0 0 3l1.5 1.5M13.5 16.5l3-3a2.1 2.1 0 0 0 0-3L15 9" stroke="#fff" strokeWidth="2.2" strokeLinecap="round" fill="none" />
    </>
  ),
  vlc: <path d="M9.6 3h4.8l1.2 5H8.4zM7.9 10h8.2l1.3 5H6.6zM5 17h14l1.5 4h-17z" />,
  mediaPlayer: (
    <>
      <circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" strokeWidth="2.2" />
      <path d="M10 8.2v7.6l6-3.8z" />
    </>
  ),
  note: <path d="M16 3v11.5a3 3 0 1 1-2-2.8V7l-5 1.2v8.3a3 3 0 1 1-2-2.8V6.5z" opacity="0.8" />,
};

export function SourceBadge({ sourceApp, size = 20 }: { sourceApp: string; size?: number }) {
  const badge = badgeFor(sourceApp);
  const logo = Math.round(size * (1 - 2 * badge.inset));
  return (
    <div
      data-badge={badge.logo}
      className="flex items-center justify-center"
      style={{
        width: size,
        height: size,
        background: badge.tile ?? 'transparent',
        borderRadius: badge.radius ?? '50%',
        color: badge.tile ? '#fff' : badge.colour,
      }}
    >
      <svg width={logo} height={logo} viewBox="0 0 24 24" fill="currentColor" aria-hidden>
        {LOGOS[badge.logo]}
      </svg>
    </div>
  );
}
