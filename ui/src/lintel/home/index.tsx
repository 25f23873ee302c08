// The home module: the music panel, and behind it the artwork blown up and blurred, in the shape
// and in its shoulders. The artwork is an image element, so no outside address reaches CSS.
import { deferred } from '../../shared/deferred';
import { useMediaInfo } from '../../stores/media';
import { useArtworkUrl } from '../../widgets/music/artwork';
import type { BackdropProps } from '../modules';

export const HomePanel = deferred('The music panel', () =>
  import('../../widgets/music/MusicWidget').then((m) => m.MusicWidget),
);

const VIGNETTE = 'radial-gradient(ellipse 70% 90% at 15% 50%, transparent 0%, rgba(0,0,0,0.85) 100%)';

function useArtwork(): string | null {
  const info = useMediaInfo();
  return useArtworkUrl(info.album_art_base64, info.title, info.artist);
}

export function HomeBackdrop({ part, openHeight }: BackdropProps) {
  const art = useArtwork();
  if (!art) return null;
  if (part === 'shoulders') {
    return (
      <img
        data-backdrop="shoulders"
        src={art}
        alt=""
        className="pointer-events-none absolute max-w-none object-cover"
        style={{
          width: '200%',
          height: openHeight * 2,
          top: -0.95 * openHeight,
          left: '-50%',
          transform: 'rotate(92deg)',
          filter: 'blur(12px) saturate(3.5) brightness(0.45)',
          opacity: 0.95,
        }}
      />
    );
  }
  return (
    <div data-backdrop="shape" className="pointer-events-none absolute inset-0 overflow-hidden">
      <img
        src={art}
        alt=""
        className="absolute max-w-none object-cover"
        style={{
          width: '200%',
          height: '200%',
          left: '-50%',
          top: '-50%',
          transform: 'rotate(92deg)',
          filter: 'blur(55px) saturate(3) brightness(0.5)',
          opacity: 0.9,
        }}
      />
      <div className="absolute inset-0" style={{ background: VIGNETTE }} />
    </div>
  );
}
