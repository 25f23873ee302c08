// An app's icon as the core finds it for the app's id, else the name's first letter.
import { useEffect, useState } from 'react';

import { call } from '../bridge';

export function AppIconImage({ aumid, name, size }: { aumid: string; name: string; size: number }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    call('get_app_icon', { aumid }).then(
      (url) => live && setSrc(url),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [aumid]);
  if (src) return <img className="cc-app-icon" src={src} width={size} height={size} alt="" />;
  return (
    <span className="cc-tile" style={{ background: '#48484A', width: size, height: size }}>
      {name.slice(0, 1).toUpperCase()}
    </span>
  );
}
