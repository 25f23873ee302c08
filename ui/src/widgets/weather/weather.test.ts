import { afterEach, describe, expect, it, vi } from 'vitest';

import { conditionClass, forecastUrl, parseForecast, weatherLabel, WeatherCache, weekdayOf } from './weather';

const FORECAST = {
  current: { temperature_2m: -0.4, apparent_temperature: -3.6, weathercode: 61, relative_humidity_2m: 81.5 },
  daily: {
    time: ['2025-03-07', '2025-03-08', '2025-03-09', '2025-03-10', '2025-03-11'],
    weathercode: [61, 3, 0, 85, 95],
    temperature_2m_max: [4.6, 6.2, 8.5, 1.4, 7],
    temperature_2m_min: [-1.5, 0.4, 2, -4.49, 3],
  },
};

const answer = (body: unknown, status = 200) =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });

describe('the weather codes', () => {
  it.each([
    [0, 'Clear', 'sunny'], [1, 'Mainly clear', 'sunny'], [2, 'Partly cloudy', 'partly-cloudy'], [3, 'Overcast', 'cloudy'],
    [45, 'Fog', 'foggy'], [48, 'Fog', 'foggy'], [51, 'Drizzle', 'drizzle'], [55, 'Heavy drizzle', 'drizzle'],
    [56, 'Freezing drizzle', 'rainy'], [61, 'Rain', 'rainy'], [66, 'Freezing rain', 'rainy'], [67, 'Freezing rain', 'rainy'],
    [71, 'Snow', 'snowy'], [77, 'Snow grains', 'snowy'], [80, 'Showers', 'rainy'], [82, 'Violent showers', 'rainy'],
    [85, 'Snow showers', 'snowy'], [86, 'Heavy snow showers', 'snowy'], [95, 'Thunderstorm', 'stormy'],
    [99, 'Thunderstorm', 'stormy'], [100, 'Unknown', 'stormy'],
  ])('%i reads "%s" in the %s scene', (code, label, kind) => {
    expect(weatherLabel(code)).toBe(label);
    expect(conditionClass(code)).toBe(kind);
  });
});

describe('the forecast', () => {
  it.each(['Pacific/Honolulu', 'UTC', 'Pacific/Kiritimati'])('names the weekday of its date in %s', (zone) => {
    vi.stubEnv('TZ', zone);
    expect(weekdayOf('2025-03-07')).toBe('FRI');
    expect(weekdayOf('2025-03-09')).toBe('SUN');
    vi.unstubAllEnvs();
  });

  it('asks with its keys in order and reads rounded values, never "-0"', () => {
    expect(forecastUrl(52.52, 13.41, 'http://x')).toBe(
      'http://x/v1/forecast?latitude=52.52&longitude=13.41&current=temperature_2m%2Capparent_temperature%2Cweathercode%2Crelative_humidity_2m' +
        '&daily=weathercode%2Ctemperature_2m_max%2Ctemperature_2m_min&timezone=auto&forecast_days=5',
    );
    const data = parseForecast(FORECAST);
    expect(Object.is(data.temp, -0)).toBe(false);
    expect(data).toMatchObject({ temp: 0, feelsLike: -4, humidity: 82, weatherCode: 61 });
    expect(data.daily.map((d) => `${d.day} ${d.code} ${d.tempMax}/${d.tempMin}`)).toEqual([
      'FRI 61 5/-1', 'SAT 3 6/0', 'SUN 0 9/2', 'MON 85 1/-4', 'TUE 95 7/3',
    ]);
    expect(() => parseForecast({ current: {} })).toThrow(/Malformed/);
  });
});

describe('the cache', () => {
  afterEach(() => vi.useRealTimers());

  function setup(reply: (url: string) => Promise<Response> = async () => answer(FORECAST)) {
    let now = 1_000_000;
    const urls: string[] = [];
    const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
      urls.push(String(url));
      const signal = init?.signal;
      return Promise.race([
        reply(String(url)),
        new Promise<Response>((_, reject) => signal?.addEventListener('abort', () => reject(new Error('aborted')))),
      ]);
    }) as unknown as typeof globalThis.fetch;
    const cache = new WeatherCache({ fetch, now: () => now, timeoutMs: 15_000 });
    return { cache, urls, advance: (ms: number) => (now += ms) };
  }

  it('asks once per 30 minutes for one place, and drops the data when the place changes', async () => {
    const { cache, urls, advance } = setup();
    await cache.request(52.5, 13.4);
    advance(10 * 60_000);
    await cache.request(52.5, 13.4);
    expect(urls).toHaveLength(1);
    const first = cache.get().data;
    advance(21 * 60_000);
    await cache.request(52.5, 13.4);
    expect(urls).toHaveLength(2);
    // The same answer again: the same object, so the card does not render again.
    expect(cache.get().data).toBe(first);
    const moved = cache.request(48.9, 2.35);
    expect(cache.get()).toMatchObject({ data: null, loading: true });
    await moved;
    expect(cache.get()).toMatchObject({ lat: 48.9, lon: 2.35, loading: false, error: null });
  });

  it('keeps the data of its place when a refresh fails, with the failure as its error', async () => {
    let status = 200;
    const { cache, advance } = setup(async () => answer(status === 200 ? FORECAST : '{}', status));
    await cache.request(1, 1);
    status = 500;
    advance(31 * 60_000);
    await cache.request(1, 1);
    expect(cache.get()).toMatchObject({ error: 'HTTP 500', loading: false });
    expect(cache.get().data).not.toBeNull();
  });

  it('reads a malformed answer as a failure', async () => {
    const { cache } = setup(async () => answer('not json'));
    await cache.request(1, 1);
    expect(cache.get().loading).toBe(false);
    expect(cache.get().error).toBeTruthy();
  });

  it('gives up on an answer that never comes, and can ask again', async () => {
    vi.useFakeTimers();
    let hang = true;
    const { cache, urls } = setup(() => (hang ? new Promise(() => {}) : Promise.resolve(answer(FORECAST))));
    const first = cache.request(1, 1);
    await vi.advanceTimersByTimeAsync(15_000);
    await first;
    expect(cache.get()).toMatchObject({ loading: false, error: 'Timed out' });
    hang = false;
    await cache.request(1, 1);
    expect(urls).toHaveLength(2);
    expect(cache.get().data).not.toBeNull();
  });

  it('fetches the newest place once the running fetch ends, and never the same place twice at once', async () => {
    const gates: ((r: Response) => void)[] = [];
    const { cache, urls } = setup(() => new Promise((resolve) => gates.push(resolve)));
    const first = cache.request(1, 1);
    void cache.request(1, 1);
    void cache.request(2, 2);
    void cache.request(3, 3);
    expect(urls).toHaveLength(1);
    gates.shift()!(answer(FORECAST));
    await vi.waitFor(() => expect(urls).toHaveLength(2));
    expect(urls[1]).toContain('latitude=3&longitude=3');
    gates.shift()!(answer(FORECAST));
    await first;
    expect(cache.get()).toMatchObject({ lat: 3, lon: 3, loading: false });
  });
});
