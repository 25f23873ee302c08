// The lintel's once-at-start steps: launch at login on a fresh install, the full-screen setting
// handed to the core, and the weather and quotes fetched before their widgets first show.
import { FRESH_INSTALL_KEY } from '../../stores/persisted';
import type { Stop, TaskContext } from './context';

export function startFirstRunAutostart(ctx: TaskContext, storage: () => Storage): Stop {
  let store: Storage;
  try {
    store = storage();
    if (store.getItem(FRESH_INSTALL_KEY) !== 'pending') return () => {};
  } catch {
    return () => {};
  }
  const done = () => {
    try {
      store.setItem(FRESH_INSTALL_KEY, 'done');
    } catch {
      // Asked again at the next start.
    }
  };
  void ctx.call('autostart_set', { enabled: true }).then(done, done);
  return () => {};
}

export interface SettingsSource {
  subscribe(listener: (state: { hideInFullscreen: boolean }, previous: { hideInFullscreen: boolean }) => void): () => void;
}

export function startFullscreenSetting(ctx: TaskContext, settings: SettingsSource): Stop {
  const send = (enabled: boolean) => void ctx.call('set_fullscreen_hide_enabled', { enabled }).catch(() => {});
  send(ctx.settings().hideInFullscreen);
  return settings.subscribe((s, previous) => {
    if (s.hideInFullscreen !== previous.hideInFullscreen) send(s.hideInFullscreen);
  });
}

export interface Prefetchers {
  weather: () => Promise<(lat: number, lon: number) => unknown>;
  finance: () => Promise<(symbols: readonly string[], range: '1d') => unknown>;
}

export function startPrefetch(ctx: TaskContext, symbols: () => readonly string[], load: Prefetchers): Stop {
  const { weatherLat, weatherLon } = ctx.settings();
  if (weatherLat !== 0 && weatherLon !== 0) {
    void load.weather().then((fetchWeather) => fetchWeather(weatherLat, weatherLon), () => {});
  }
  const list = symbols();
  if (list.length > 0) void load.finance().then((fetchQuotes) => fetchQuotes(list, '1d'), () => {});
  return () => {};
}
