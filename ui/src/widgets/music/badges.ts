// Which service's badge a session's app id gets: the first rule whose word it contains.
export type Logo =
  | 'spotify' | 'ytmusic' | 'youtube' | 'netflix' | 'apple' | 'instagram' | 'x' | 'prime'
  | 'amazonMusic' | 'tidal' | 'deezer' | 'soundcloud' | 'gaana' | 'wynk' | 'iheart' | 'pandora'
  | 'napster' | 'mixcloud' | 'bandcamp' | 'lastfm' | 'shazam' | 'vlc' | 'mediaPlayer' | 'note';

export interface Badge {
  logo: Logo;
  /** The tile behind the logo; none draws the logo alone in `colour`. */
  tile: string | null;
  /** Corner radius in px; round when absent. */
  radius?: number;
  /** The logo's margin as a share of the badge size. */
  inset: number;
  /** The logo's colour when there is no tile. */
  colour?: string;
}

const APPLE_GRADIENT = 'linear-gradient(135deg, #FC3C44, #F94C57, #C0143C)';

const RULES: readonly [readonly string[], Badge][] = [
  [['spotify'], { logo: 'spotify', tile: null, inset: 0, colour: '#1DB954' }],
  [['ytmusic', 'youtube music'], { logo: 'ytmusic', tile: '#FF0000', inset: 0.28 }],
  [['youtube'], { logo: 'youtube', tile: '#FF0000', radius: 5, inset: 0.2 }],
  [['netflix'], { logo: 'netflix', tile: '#E50914', radius: 5, inset: 0.2 }],
  [['apple', 'itunes'], { logo: 'apple', tile: APPLE_GRADIENT, radius: 5, inset: 0.1 }],
  [['instagram'], { logo: 'instagram', tile: 'linear-gradient(45deg, #F58529, #DD2A7B, #8134AF)', radius: 5, inset: 0.18 }],
  [['twitter', 'x.com'], { logo: 'x', tile: '#000000', radius: 5, inset: 0.22 }],
  [['amazon', 'prime'], { logo: 'prime', tile: '#00A8E1', radius: 5, inset: 0.18 }],
  [['amzn'], { logo: 'amazonMusic', tile: '#232F3E', radius: 5, inset: 0.16 }],
  [['tidal'], { logo: 'tidal', tile: '#000000', radius: 5, inset: 0.2 }],
  [['deezer'], { logo: 'deezer', tile: '#FF0092', radius: 5, inset: 0.18 }],
  [['soundcloud'], { logo: 'soundcloud', tile: '#FF5500', radius: 5, inset: 0.16 }],
  [['gaana'], { logo: 'gaana', tile: '#E72929', inset: 0.22 }],
  [['wynk'], { logo: 'wynk', tile: '#1F5FC0', inset: 0.22 }],
  [['iheart'], { logo: 'iheart', tile: '#C6002B', radius: 5, inset: 0.2 }],
  [['pandora'], { logo: 'pandora', tile: '#3668FF', radius: 5, inset: 0.2 }],
  [['napster'], { logo: 'napster', tile: '#FF0066', radius: 5, inset: 0.2 }],
  [['mixcloud'], { logo: 'mixcloud', tile: '#5000FF', radius: 5, inset: 0.2 }],
  [['bandcamp'], { logo: 'bandcamp', tile: '#1DA0C3', radius: 5, inset: 0.18 }],
  [['last.fm', 'lastfm', 'scrobbl'], { logo: 'lastfm', tile: '#D51007', radius: 5, inset: 0.18 }],
  [['shazam'], { logo: 'shazam', tile: null, inset: 0, colour: '#0088FF' }],
  [['vlc'], { logo: 'vlc', tile: '#FF8800', inset: 0.16 }],
  [['groove', 'windowsmedia', 'media player'], { logo: 'mediaPlayer', tile: '#0078D4', radius: 5, inset: 0.18 }],
];

const OTHER: Badge = { logo: 'note', tile: 'rgba(255,255,255,0.12)', inset: 0.22 };

export function badgeFor(sourceApp: string): Badge {
  const id = sourceApp.toLowerCase();
  for (const [words, badge] of RULES) if (words.some((w) => id.includes(w))) return badge;
  return OTHER;
}
