import { useEffect, useSyncExternalStore } from 'react';

import { useSettingsStore } from '../../stores/settings';
import { useRepeatingTimer } from '../useRepeatingTimer';
import { FRESH_MS, weatherCache, type WeatherCache, type WeatherData } from './weather';

export interface WeatherView {
  /** False while latitude or longitude is 0, which means "not set". */
  placeSet: boolean;
  data: WeatherData | null;
  loading: boolean;
  error: string | null;
}

/** The weather of the place in the settings; data of another place is never given. */
export function useWeather(cache: WeatherCache = weatherCache): WeatherView {
  const lat = useSettingsStore((s) => s.weatherLat);
  const lon = useSettingsStore((s) => s.weatherLon);
  const snapshot = useSyncExternalStore(cache.subscribe, cache.get);
  const placeSet = lat !== 0 && lon !== 0;

  useEffect(() => {
    if (placeSet) void cache.request(lat, lon);
  }, [cache, lat, lon, placeSet]);
  useRepeatingTimer(() => void cache.request(lat, lon), placeSet ? FRESH_MS : null);

  const ours = snapshot.data !== null && snapshot.lat === lat && snapshot.lon === lon;
  const data = ours ? snapshot.data : null;
  return { placeSet, data, loading: snapshot.loading && !data, error: snapshot.error };
}
