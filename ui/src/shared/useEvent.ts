// A component's subscription to one event of the core, for as long as the component lives.
import { useEffect, useRef } from 'react';

import { listen, type UnlistenFn } from '../bridge';

const ignore = () => {};

/** The latest `handler` hears each payload; a failed subscription is ignored. */
export function useEvent<T>(event: string, handler: (payload: T) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let unlisten: UnlistenFn | null = null;
    let live = true;
    listen<T>(event, (e) => latest.current(e.payload)).then(
      (stop) => (live ? (unlisten = stop) : stop()),
      ignore,
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [event]);
}
