// The apps the cards know by sight: logo, colour and the URL scheme that opens them, and the
// colours and letters of people and apps without a picture.
import {
  siDiscord, siFirefoxbrowser, siGithub, siGmail, siGooglecalendar, siGooglechrome, siInstagram,
  siMessenger, siNotion, siSignal, siSpotify, siSteam, siTelegram, siWhatsapp, siX, siZoom,
} from 'simple-icons';

export interface Brand {
  slug: string;
  keys: readonly string[];
  color: string;
  scheme?: string;
  /** One path in a 24 x 24 view box, drawn white. */
  path: string;
}

// Not among the CC0 logos any more: four rounded bars crossing as a hash.
const SLACK_PATH =
  'M8.5 2a1.75 1.75 0 0 0-1.75 1.75v16.5a1.75 1.75 0 0 0 3.5 0V3.75A1.75 1.75 0 0 0 8.5 2z' +
  'M15.5 2a1.75 1.75 0 0 0-1.75 1.75v16.5a1.75 1.75 0 0 0 3.5 0V3.75A1.75 1.75 0 0 0 15.5 2z' +
  'M2 8.5a1.75 1.75 0 0 0 1.75 1.75h16.5a1.75 1.75 0 0 0 0-3.5H3.75A1.75 1.75 0 0 0 2 8.5z' +
  'M2 15.5a1.75 1.75 0 0 0 1.75 1.75h16.5a1.75 1.75 0 0 0 0-3.5H3.75A1.75 1.75 0 0 0 2 15.5z';

export const BRANDS: readonly Brand[] = [
  { slug: 'whatsapp', keys: ['whatsapp'], color: '#25D366', scheme: 'whatsapp://', path: siWhatsapp.path },
  { slug: 'telegram', keys: ['telegram'], color: '#2AABEE', scheme: 'tg://', path: siTelegram.path },
  { slug: 'discord', keys: ['discord'], color: '#5865F2', scheme: 'discord://', path: siDiscord.path },
  { slug: 'slack', keys: ['slack'], color: '#4A154B', scheme: 'slack://', path: SLACK_PATH },
  { slug: 'signal', keys: ['signal'], color: '#3A76F0', scheme: 'sgnl://', path: siSignal.path },
  { slug: 'messenger', keys: ['messenger'], color: '#0084FF', scheme: 'fb-messenger://', path: siMessenger.path },
  { slug: 'zoom', keys: ['zoom'], color: '#2D8CFF', scheme: 'zoommtg://', path: siZoom.path },
  { slug: 'instagram', keys: ['instagram'], color: '#E4405F', path: siInstagram.path },
  { slug: 'x', keys: ['twitter', 'com.twitter', 'xcorp'], color: '#000000', path: siX.path },
  { slug: 'spotify', keys: ['spotify'], color: '#1DB954', path: siSpotify.path },
  { slug: 'steam', keys: ['steam'], color: '#1B2838', path: siSteam.path },
  { slug: 'googlechrome', keys: ['chrome'], color: '#4285F4', path: siGooglechrome.path },
  { slug: 'firefoxbrowser', keys: ['firefox'], color: '#FF7139', path: siFirefoxbrowser.path },
  { slug: 'github', keys: ['github'], color: '#24292F', path: siGithub.path },
  { slug: 'notion', keys: ['notion'], color: '#000000', path: siNotion.path },
  { slug: 'gmail', keys: ['gmail'], color: '#EA4335', path: siGmail.path },
  { slug: 'googlecalendar', keys: ['googlecalendar', 'google calendar'], color: '#4285F4', path: siGooglecalendar.path },
];

/** Brands known by colour and scheme only. */
export const LOGOLESS_BRANDS: readonly Omit<Brand, 'slug' | 'path'>[] = [
  { keys: ['teams'], color: '#6264A7', scheme: 'msteams://' },
];

const matches = (keys: readonly string[], ...texts: string[]) =>
  keys.some((key) => texts.some((text) => text.includes(key)));

export function brandOf(appId: string, appName = ''): Brand | undefined {
  const id = appId.toLowerCase();
  const name = appName.toLowerCase();
  return BRANDS.find((b) => matches(b.keys, id, name));
}

export function brandColour(appId: string, appName = ''): string | undefined {
  const id = appId.toLowerCase();
  const name = appName.toLowerCase();
  return brandOf(appId, appName)?.color ?? LOGOLESS_BRANDS.find((b) => matches(b.keys, id, name))?.color;
}

/** The scheme that opens the app, or the empty text. */
export function brandScheme(appId: string): string {
  const id = appId.toLowerCase();
  return (
    BRANDS.find((b) => b.scheme && matches(b.keys, id))?.scheme ??
    LOGOLESS_BRANDS.find((b) => b.scheme && matches(b.keys, id))?.scheme ??
    ''
  );
}

export const PEOPLE_COLOURS = [
  '#FF6B6B', '#FF8E53', '#FFC107', '#4ECDC4', '#45B7D1', '#7C3AED', '#EC4899', '#10B981',
] as const;

/** The same name always gets the same colour. */
export function peopleColour(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) {
    // Only the product is 32-bit: the sum runs on in double precision.
    h = name.charCodeAt(i) + (Math.imul(h | 0, 32) - h);
  }
  return PEOPLE_COLOURS[Math.abs(h) % 8]!;
}

/** Where a reply goes: a link that carries the text, else the app's scheme, else nowhere (""). */
export function replyTarget(appId: string, text: string): string {
  const id = appId.toLowerCase();
  if (id.includes('whatsapp')) return `whatsapp://send?text=${encodeURIComponent(text)}`;
  if (id.includes('telegram')) return `tg://msg?text=${encodeURIComponent(text)}`;
  return brandScheme(appId);
}

/** Whether the reply target already holds the text, so that pasting it would send it twice. */
export function replyTargetCarriesText(appId: string): boolean {
  const id = appId.toLowerCase();
  return id.includes('whatsapp') || id.includes('telegram');
}

/** Upper-cased first character, whole code points, so an emoji or a rare CJK name stays intact. */
export const firstLetter = (text: string): string => [...text][0]?.toUpperCase() ?? '';

/** The first letters of the first two words. */
export function initials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map(firstLetter)
    .join('');
}
