// What the collapsed row shows of the media session: the media poller fills it in; without one,
// nothing plays.
import { create } from 'zustand';

export interface NowPlaying {
  title: string;
  artist: string;
  isPlaying: boolean;
  /** The session's app id, lower case. */
  sourceApp: string;
  /** The artwork the media poller resolved for the track, or null while none is known. */
  artworkUrl: string | null;
}

export interface NowPlayingState {
  track: NowPlaying | null;
  /** The artwork's accent colour, or null when it has none or cannot be read. */
  accentColour(artworkUrl: string): Promise<string | null>;
}

export const useNowPlayingStore = create<NowPlayingState>()(() => ({
  track: null,
  accentColour: async () => null,
}));
