// A timer that calls the newest callback every `ms` while the component is mounted.
import { useEffect, useRef } from 'react';

/** The first call comes one period after the start, not at once; null stops it. */
export function useRepeatingTimer(callback: () => void, ms: number | null): void {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => {
    if (ms === null) return;
    const timer = setInterval(() => latest.current(), ms);
    return () => clearInterval(timer);
  }, [ms]);
}
