// The weather of one place from the Open-Meteo forecast, kept in one cache per page that every
// weather view and the start-up prefetch share.
import { SERVICES } from '../../shared/services';

export interface DailyForecast {
  /** "SUN" … "SAT". */
  day: string;
  code: number;
  tempMax: number;
  tempMin: number;
}

export interface WeatherData {
  temp: number;
  feelsLike: number;
  humidity: number;
  weatherCode: number;
  daily: DailyForecast[];
}

export const WMO: Readonly<Record<number, string>> = {
  0: 'Clear',
  1: 'Mainly clear',
  2: 'Partly cloudy',
  3: 'Overcast',
  45: 'Fog',
  48: 'Fog',
  51: 'Drizzle',
  53: 'Drizzle',
  55: 'Heavy drizzle',
  56: 'Freezing drizzle',
  57: 'Freezing drizzle',
  61: 'Rain',
  63: 'Moderate rain',
  65: 'Heavy rain',
  66: 'Freezing rain',
  67: 'Freezing rain',
  71: 'Snow',
  73: 'Moderate snow',
  75: 'Heavy snow',
  77: 'Snow grains',
  80: 'Showers',
  81: 'Heavy showers',
  82: 'Violent showers',
  85: 'Snow showers',
  86: 'Heavy snow showers',
  95: 'Thunderstorm',
  96: 'Thunderstorm',
  99: 'Thunderstorm',
};

export const weatherLabel = (code: number) => WMO[code] ?? 'Unknown';

export type ConditionClass =
  | 'sunny'
  | 'partly-cloudy'
  | 'cloudy'
  | 'foggy'
  | 'drizzle'
  | 'rainy'
  | 'snowy'
  | 'stormy';

export function conditionClass(code: number): ConditionClass {
  if (code <= 1) return 'sunny';
  if (code === 2) return 'partly-cloudy';
  if (code === 3) return 'cloudy';
  if (code <= 48) return 'foggy';
  if (code <= 55) return 'drizzle';
  if (code <= 67) return 'rainy';
  if (code <= 77) return 'snowy';
  if (code <= 82) return 'rainy';
  // Snow showers fall between the rain showers and the storms.
  if (code === 85 || code === 86) return 'snowy';
  return 'stormy';
}

export const CLASS_COLOURS: Readonly<Record<ConditionClass, { text: string; muted: string }>> = {
  sunny: { text: '#fff8e8', muted: 'rgba(255,248,232,0.62)' },
  'partly-cloudy': { text: '#fff5e0', muted: 'rgba(255,245,224,0.60)' },
  cloudy: { text: '#ffffff', muted: 'rgba(255,255,255,0.52)' },
  foggy: { text: '#ffffff', muted: 'rgba(255,255,255,0.48)' },
  drizzle: { text: '#ffffff', muted: 'rgba(255,255,255,0.58)' },
  rainy: { text: '#ffffff', muted: 'rgba(255,255,255,0.55)' },
  snowy: { text: '#ffffff', muted: 'rgba(255,255,255,0.62)' },
  stormy: { text: '#ffffff', muted: 'rgba(255,255,255,0.52)' },
};

const WEEKDAYS = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];

/** The weekday of a "YYYY-MM-DD" calendar date, the same in every time zone. */
export function weekdayOf(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date);
  if (!m) return '';
  return WEEKDAYS[new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))).getUTCDay()] ?? '';
}

/** Whole degrees; never "-0". */
export const roundTemp = (n: number) => Math.round(n) + 0;

export const FRESH_MS = 30 * 60_000;
export const TIMEOUT_MS = 15_000;

export function forecastUrl(lat: number, lon: number, base = SERVICES.openMeteo): string {
  const query = [
    ['latitude', String(lat)],
    ['longitude', String(lon)],
    ['current', 'temperature_2m,apparent_temperature,weathercode,relative_humidity_2m'],
    ['daily', 'weathercode,temperature_2m_max,temperature_2m_min'],
    ['timezone', 'auto'],
    ['forecast_days', '5'],
  ]
    .map(([k, v]) => `${k}=${encodeURIComponent(v!)}`)
    .join('&');
  return `${base}/v1/forecast?${query}`;
}

const num = (v: unknown, what: string): number => {
  if (typeof v !== 'number' || !Number.isFinite(v)) throw new Error(`Malformed answer: ${what}`);
  return v;
};
const list = (v: unknown, what: string): unknown[] => {
  if (!Array.isArray(v)) throw new Error(`Malformed answer: ${what}`);
  return v;
};
const rec = (v: unknown, what: string): Record<string, unknown> => {
  if (typeof v !== 'object' || v === null) throw new Error(`Malformed answer: ${what}`);
  return v as Record<string, unknown>;
};

/** The service's answer as `WeatherData`; throws on a shape it cannot read. */
export function parseForecast(body: unknown): WeatherData {
  const current = rec(rec(body, 'body').current, 'current');
  const daily = rec(rec(body, 'body').daily, 'daily');
  const time = list(daily.time, 'daily.time');
  const codes = list(daily.weathercode, 'daily.weathercode');
  const max = list(daily.temperature_2m_max, 'daily.temperature_2m_max');
  const min = list(daily.temperature_2m_min, 'daily.temperature_2m_min');
  return {
    temp: roundTemp(num(current.temperature_2m, 'temperature_2m')),
    feelsLike: roundTemp(num(current.apparent_temperature, 'apparent_temperature')),
    humidity: roundTemp(num(current.relative_humidity_2m, 'relative_humidity_2m')),
    weatherCode: num(current.weathercode, 'weathercode'),
    daily: time.map((date, i) => ({
      day: weekdayOf(String(date)),
      code: num(codes[i], 'daily code'),
      tempMax: roundTemp(num(max[i], 'daily maximum')),
      tempMin: roundTemp(num(min[i], 'daily minimum')),
    })),
  };
}

export interface WeatherSnapshot {
  data: WeatherData | null;
  /** The place `data` is of. */
  lat: number;
  lon: number;
  loading: boolean;
  error: string | null;
}

export interface WeatherCacheOptions {
  fetch?: typeof fetch;
  now?: () => number;
  timeoutMs?: number;
}

/**
 * One fetch at a time. A request for the running fetch's place is dropped; one for another place
 * is fetched as soon as the running one ends, so the newest place always wins.
 */
export class WeatherCache {
  private snapshot: WeatherSnapshot = { data: null, lat: 0, lon: 0, loading: false, error: null };
  private fetchedAt = 0;
  private running: { lat: number; lon: number } | null = null;
  private wanted: { lat: number; lon: number } | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly options: WeatherCacheOptions = {}) {}

  get = () => this.snapshot;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  private update(change: Partial<WeatherSnapshot>) {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of this.listeners) listener();
  }

  /** Fetches the place's weather unless fresh data of it is cached; resolves once settled. */
  async request(lat: number, lon: number): Promise<void> {
    if (this.running) {
      if (this.running.lat !== lat || this.running.lon !== lon) this.wanted = { lat, lon };
      return;
    }
    const now = this.options.now ?? Date.now;
    const { snapshot } = this;
    if (snapshot.data && (snapshot.lat !== lat || snapshot.lon !== lon)) {
      this.fetchedAt = 0;
      this.update({ data: null, error: null });
    }
    if (this.snapshot.data && now() - this.fetchedAt < FRESH_MS) return;

    this.running = { lat, lon };
    this.update({ loading: true });
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), this.options.timeoutMs ?? TIMEOUT_MS);
    try {
      const response = await (this.options.fetch ?? fetch)(forecastUrl(lat, lon), { signal: controller.signal });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const fresh = parseForecast(await response.json());
      this.fetchedAt = now();
      // An unchanged answer keeps its object, so that nothing drawn from it renders again.
      const old = this.snapshot.data;
      const data = old && JSON.stringify(old) === JSON.stringify(fresh) ? old : fresh;
      this.update({ data, lat, lon, error: null, loading: false });
    } catch (err) {
      const message = controller.signal.aborted ? 'Timed out' : err instanceof Error && err.message ? err.message : 'Failed';
      this.update({ error: message, loading: false });
    } finally {
      clearTimeout(timer);
      this.running = null;
    }
    const next = this.wanted;
    this.wanted = null;
    if (next && (next.lat !== lat || next.lon !== lon)) await this.request(next.lat, next.lon);
  }
}

/** The page's cache. */
export const weatherCache = new WeatherCache();

/** The start-up prefetch: fetches without a view when both coordinates are set. */
export function triggerWeatherFetch(lat: number, lon: number): void {
  if (lat !== 0 && lon !== 0) void weatherCache.request(lat, lon);
}
