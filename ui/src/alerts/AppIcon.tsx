// An app's square: its brand logo, else its own icon from the core, else its letter.
import { useEffect, useState } from 'react';

import { call } from '../bridge';
import { brandColour, brandOf, firstLetter } from './brands';

type IconAnswer = Promise<string | null>;

/** One answer per app for the page's life, shared while it is pending; a failure is no icon. */
export class AppIconCache {
  private readonly answers = new Map<string, IconAnswer>();
  private readonly done = new Map<string, string | null>();

  constructor(private readonly fetch: (aumid: string) => IconAnswer = (aumid) => call('get_app_icon', { aumid })) {}

  get(aumid: string): IconAnswer {
    let answer = this.answers.get(aumid);
    if (!answer) {
      answer = this.fetch(aumid)
        .then((icon) => (typeof icon === 'string' && icon !== '' ? icon : null))
        .catch(() => null)
        .then((icon) => {
          this.done.set(aumid, icon);
          return icon;
        });
      this.answers.set(aumid, answer);
    }
    return answer;
  }

  /** The answer when it has come, so a card drawn again shows the icon at once. */
  known(aumid: string): string | null | undefined {
    return this.done.get(aumid);
  }
}

let pageCache: AppIconCache | null = null;
export const appIconCache = (): AppIconCache => (pageCache ??= new AppIconCache());

export interface AppIconProps {
  appId: string;
  appName: string;
  aumid?: string;
  size?: number;
  cache?: AppIconCache;
}

function useAppIcon(aumid: string | undefined, enabled: boolean, cache: AppIconCache): string | null {
  const [icon, setIcon] = useState<string | null>(() => (aumid && enabled ? cache.known(aumid) ?? null : null));
  useEffect(() => {
    if (!aumid || !enabled) {
      setIcon(null);
      return;
    }
    let live = true;
    setIcon(cache.known(aumid) ?? null);
    void cache.get(aumid).then((answer) => {
      // A card replaced or gone before the answer ignores it.
      if (live) setIcon(answer);
    });
    return () => {
      live = false;
    };
  }, [aumid, enabled, cache]);
  return icon;
}

export function AppIcon({ appId, appName, aumid, size = 36, cache = appIconCache() }: AppIconProps) {
  const brand = brandOf(appId, appName);
  const icon = useAppIcon(aumid, !brand, cache);
  const radius = Math.round(size * 0.28);
  const square = { width: size, height: size, borderRadius: radius };
  if (brand) {
    const logo = Math.round(size * 0.58);
    return (
      <div
        data-app-icon="brand"
        data-brand={brand.slug}
        className="flex shrink-0 items-center justify-center"
        style={{ ...square, background: brand.color, boxShadow: 'inset 0 0 0 1px rgba(255,255,255,0.14)' }}
      >
        <svg width={logo} height={logo} viewBox="0 0 24 24" aria-hidden>
          <path d={brand.path} fill="#fff" />
        </svg>
      </div>
    );
  }
  if (icon) {
    return (
      <div data-app-icon="image" className="flex shrink-0 items-center justify-center overflow-hidden" style={square}>
        <img src={`data:image/png;base64,${icon}`} alt="" className="h-full w-full object-contain" draggable={false} />
      </div>
    );
  }
  return (
    <div
      data-app-icon="letter"
      className="flex shrink-0 items-center justify-center font-bold text-white"
      style={{ ...square, background: 'rgba(255,255,255,0.16)', fontSize: Math.round(size * 0.46) }}
    >
      {firstLetter(appName || appId) || '?'}
    </div>
  );
}

/** The icon over a blurred copy of its square in the brand colour. */
export function AppIconWithGlow(props: AppIconProps) {
  const size = props.size ?? 36;
  const colour = brandColour(props.appId, props.appName);
  return (
    <div className="relative shrink-0" style={{ width: size, height: size }}>
      <div
        aria-hidden
        data-glow
        className="absolute"
        style={{
          inset: 2,
          borderRadius: Math.round(size * 0.28),
          background: colour ?? 'rgba(255,255,255,0.4)',
          filter: 'blur(14px)',
          opacity: 0.35,
        }}
      />
      <div className="relative">
        <AppIcon {...props} />
      </div>
    </div>
  );
}
