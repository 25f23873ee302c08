import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { Call } from '../../bridge';
import { artworkDataUrl, LookupSlot, makeLookups } from './artwork';

const hit = (art: string) => ({ resultCount: 1, results: [{ artworkUrl100: art }] });
const NONE = { resultCount: 0, results: [] };

interface Pending {
  url: string;
  signal: AbortSignal;
  answer(body: unknown, status?: number): Promise<void>;
  fail(): Promise<void>;
}

// fetch answered by the test, one request at a time.
let requests: Pending[];
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  requests = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (url: string, init: RequestInit) =>
        new Promise<Response>((resolve, reject) => {
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
          requests.push({
            url,
            signal: init.signal!,
            answer: async (body, status = 200) => {
              resolve(new Response(JSON.stringify(body), { status }));
              await settle();
            },
            fail: async () => {
              reject(new TypeError('network down'));
              await settle();
            },
          });
        }),
    ),
  );
});
afterEach(() => vi.unstubAllGlobals());

function slots(core: (artist: string) => unknown = () => null) {
  const call = vi.fn(async (_cmd: string, args: { artist: string }) => core(args.artist)) as unknown as Call;
  const lookups = makeLookups(call);
  const song = new LookupSlot(lookups.songs, () => {});
  const artist = new LookupSlot(lookups.artists, () => {});
  return { lookups, song, artist, call: call as unknown as ReturnType<typeof vi.fn> };
}

describe('artwork', () => {
  it('types the session thumbnail by its first bytes', () => {
    expect(artworkDataUrl('iVBORw0KGgo=')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(artworkDataUrl('/9j/4AAQ')).toBe('data:image/jpeg;base64,/9j/4AAQ');
    expect(artworkDataUrl('R0lGOD')).toBe('data:image/jpeg;base64,R0lGOD');
  });

  it('asks the song search once per track and shows the large cover', async () => {
    const { song } = slots();
    song.set('Band|Song', 'Band Song');
    expect(requests.map((r) => r.url)).toEqual([
      'https://itunes.apple.com/search?term=Band%20Song&entity=song&media=music&limit=1',
    ]);
    await requests[0]!.answer(hit('https://is1.mzstatic.com/a/100x100bb.jpg'));
    expect(song.value).toBe('https://is1.mzstatic.com/a/600x600bb.jpg');
    song.set('Band|Song');
    song.set('Band|Other');
    song.set('Band|Song');
    expect(song.value).toBe('https://is1.mzstatic.com/a/600x600bb.jpg');
    expect(requests).toHaveLength(2);
  });

  it('keeps the old cover only while the new track is looked up', async () => {
    const { song } = slots();
    song.set('A|1');
    await requests[0]!.answer(hit('https://x/a1/100x100bb.jpg'));
    song.set('B|2');
    expect(song.value).toBe('https://x/a1/600x600bb.jpg');
    await requests[1]!.answer(NONE);
    expect(song.value).toBeNull();
    song.set('C|3');
    await requests[2]!.answer({}, 500);
    expect(song.value).toBeNull();
  });

  it('drops a superseded lookup, cancelling it once nobody waits for it', async () => {
    const { song } = slots();
    song.set('A|1');
    song.set('B|2');
    expect(requests[0]!.signal.aborted).toBe(true);
    await requests[1]!.answer(hit('https://x/b2/100x100bb.jpg'));
    expect(song.value).toBe('https://x/b2/600x600bb.jpg');
  });

  it('shares one request between two users of the same track', async () => {
    const { lookups, song } = slots();
    const row = new LookupSlot(lookups.songs, () => {});
    song.set('A|1');
    row.set('A|1');
    expect(requests).toHaveLength(1);
    song.set('B|2');
    expect(requests[0]!.signal.aborted).toBe(false);
    await requests[0]!.answer(hit('https://x/a1/100x100bb.jpg'));
    expect(row.value).toBe('https://x/a1/600x600bb.jpg');
    expect(song.value).toBeNull();
  });
});

describe('the artist picture', () => {
  it('asks once per artist, in any letter case, and nothing without one', async () => {
    const { artist } = slots();
    artist.set(null);
    expect(requests).toHaveLength(0);
    artist.set('band', 'Band');
    expect(requests[0]!.url).toContain('term=Band&entity=musicArtist');
    await requests[0]!.answer(hit('https://x/band/100x100bb.jpg'));
    artist.set('other', 'Other');
    await requests[1]!.answer(hit('https://x/other/100x100bb.jpg'));
    artist.set('band', 'BAND');
    expect(artist.value).toBe('https://x/band/600x600bb.jpg');
    expect(requests).toHaveLength(2);
  });

  it('asks the core when the search has no picture, and not when the search failed', async () => {
    const { artist, call } = slots((name) => (name === 'Band' ? 'https://e-cdns-images.dzcdn.net/b.jpg' : null));
    artist.set('band', 'Band');
    await requests[0]!.answer(NONE);
    expect(call).toHaveBeenCalledWith('fetch_artist_pic', { artist: 'Band' });
    expect(artist.value).toBe('https://e-cdns-images.dzcdn.net/b.jpg');

    artist.set('nobody', 'Nobody');
    await requests[1]!.answer(NONE);
    expect(artist.value).toBeNull();

    artist.set('offline', 'Offline');
    await requests[2]!.fail();
    expect(call).toHaveBeenCalledTimes(2);
    expect(artist.value).toBeNull();
  });
});
