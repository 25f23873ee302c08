// The artwork and the artist's picture of what plays: the session's own bytes, else a lookup in
// the iTunes Search service (and for artists the core's search), cached for the page's life.
import { useEffect, useMemo, useRef, useState } from 'react';

import { call as bridgeCall, type Call } from '../../bridge';
import { SERVICES } from '../../shared/services';

export const ITUNES_BASE = SERVICES.itunes;

/** The session's artwork as a data URL, typed by its first bytes. */
export function artworkDataUrl(base64: string): string {
  const type = base64.startsWith('iVBORw0K') ? 'image/png' : 'image/jpeg';
  return `data:${type};base64,${base64}`;
}

const larger = (url: string) => url.replace('100x100bb', '600x600bb');

type Find = (input: string, signal: AbortSignal) => Promise<string | null>;

interface Flight {
  promise: Promise<string | null>;
  controller: AbortController;
  waiters: number;
}

/**
 * One kind of lookup for the whole page: found URLs by key, and the lookups in flight, shared by
 * every user of the same key and cancelled once none of them waits any more.
 */
export class SharedLookup {
  readonly found = new Map<string, string>();
  private readonly flights = new Map<string, Flight>();

  constructor(private readonly find: Find) {}

  join(key: string, input: string): { promise: Promise<string | null>; leave(): void } {
    let flight = this.flights.get(key);
    if (!flight) {
      const controller = new AbortController();
      const promise = this.find(input, controller.signal).then((url) => {
        if (url) this.found.set(key, url);
        return url;
      });
      const made: Flight = { promise, controller, waiters: 0 };
      const done = () => this.flights.get(key) === made && this.flights.delete(key);
      promise.then(done, done);
      this.flights.set(key, (flight = made));
    }
    const joined = flight;
    joined.waiters += 1;
    let left = false;
    return {
      promise: joined.promise,
      leave: () => {
        if (left) return;
        left = true;
        joined.waiters -= 1;
        if (joined.waiters === 0 && this.flights.get(key) === joined) {
          this.flights.delete(key);
          joined.controller.abort();
        }
      },
    };
  }
}

/**
 * What one user of a lookup shows. A new key keeps the old value only while its own lookup runs:
 * once that settles with nothing, the value goes, so one track's cover never sits beside the next.
 * A superseded lookup changes nothing.
 */
export class LookupSlot {
  private key: string | null = null;
  private leave: (() => void) | null = null;
  value: string | null = null;

  constructor(
    private readonly shared: SharedLookup,
    private readonly onChange: (value: string | null) => void,
  ) {}

  set(key: string | null, input = key ?? ''): void {
    if (key === this.key) return;
    this.key = key;
    this.leave?.();
    this.leave = null;
    if (key === null) return this.show(null);
    const cached = this.shared.found.get(key);
    if (cached) return this.show(cached);
    const { promise, leave } = this.shared.join(key, input);
    this.leave = leave;
    const settle = (url: string | null) => {
      if (this.key !== key) return;
      this.leave = null;
      this.show(url);
    };
    promise.then(settle, () => settle(null));
  }

  dispose(): void {
    this.leave?.();
    this.leave = null;
    this.key = null;
  }

  private show(value: string | null): void {
    if (value === this.value) return;
    this.value = value;
    this.onChange(value);
  }
}

async function itunesFirst(term: string, entity: string, signal: AbortSignal): Promise<string | null> {
  const query = `term=${encodeURIComponent(term)}&entity=${entity}&media=music&limit=1`;
  const response = await fetch(`${ITUNES_BASE}/search?${query}`, { signal });
  if (!response.ok) throw new Error(`iTunes search answered ${response.status}`);
  const body = (await response.json()) as { results?: { artworkUrl100?: unknown }[] };
  const art = body.results?.[0]?.artworkUrl100;
  return typeof art === 'string' && art ? larger(art) : null;
}

export function makeLookups(call: Call) {
  return {
    songs: new SharedLookup((term, signal) => itunesFirst(term, 'song', signal)),
    // A failed iTunes request ends the lookup; no hit there asks the core's search.
    artists: new SharedLookup(async (artist, signal) => {
      const art = await itunesFirst(artist, 'musicArtist', signal);
      if (art) return art;
      if (signal.aborted) return null;
      return (await call('fetch_artist_pic', { artist })) ?? null;
    }),
  };
}

let lookups: ReturnType<typeof makeLookups> | null = null;
const pageLookups = () => (lookups ??= makeLookups(bridgeCall));

/** For tests: lookups with fresh caches that ask through `call`. */
export function resetLookups(call: Call): void {
  lookups = makeLookups(call);
}

function useSlot(pick: () => SharedLookup, key: string | null, input: string): string | null {
  const [, rerender] = useState(0);
  const slot = useRef<LookupSlot | null>(null);
  slot.current ??= new LookupSlot(pick(), () => rerender((n) => n + 1));
  useEffect(() => {
    slot.current!.set(key, input);
  }, [key, input]);
  useEffect(() => () => slot.current?.dispose(), []);
  return slot.current.value;
}

/** The artwork URL: the session's bytes, else a song search by artist and title. */
export function useArtworkUrl(base64: string | null, title: string, artist: string): string | null {
  const dataUrl = useMemo(() => (base64 ? artworkDataUrl(base64) : null), [base64]);
  const key = !base64 && title && artist ? `${artist}|${title}` : null;
  const found = useSlot(() => pageLookups().songs, key, `${artist} ${title}`);
  return dataUrl ?? found;
}

/** The artist's picture, looked up once per artist for the page. */
export function useArtistPicture(artist: string): string | null {
  return useSlot(() => pageLookups().artists, artist ? artist.toLowerCase() : null, artist);
}
