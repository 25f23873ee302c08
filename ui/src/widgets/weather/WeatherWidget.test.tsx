import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useSettingsStore } from '../../stores/settings';
import { mount, settle, unmountAll } from '../../testing';
import { weatherCache } from './weather';
import WeatherWidget from './WeatherWidget';

const forecast = (code: number) => ({
  current: { temperature_2m: 21.4, apparent_temperature: 20, weathercode: code, relative_humidity_2m: 40 },
  daily: { time: ['2025-03-07'], weathercode: [code], temperature_2m_max: [22], temperature_2m_min: [11] },
});

describe('the weather widget', () => {
  let requests: string[];
  let status: number;
  beforeEach(() => {
    requests = [];
    status = 200;
    vi.stubGlobal('fetch', async (url: string) => {
      requests.push(url);
      return new Response(JSON.stringify(forecast(url.includes('latitude=1&') ? 0 : 71)), { status });
    });
  });
  afterEach(async () => {
    await unmountAll();
    vi.unstubAllGlobals();
  });

  const at = (weatherLat: number, weatherLon: number, weatherCity = '') =>
    settle(() => useSettingsStore.setState({ weatherLat, weatherLon, weatherCity }));

  it('asks nothing until a place is set, then shows its weather, and never the last place’s', async () => {
    await at(0, 13.4);
    const view = await mount(<WeatherWidget />);
    expect(view.text('[data-state]')).toBe('Set your city in settings');
    expect(requests).toEqual([]);

    await at(1, 1, 'Sunnyvale');
    await vi.waitFor(() => expect(view.text('[data-label]')).toBe('Clear'));
    expect(view.text('[data-city]')).toBe('Sunnyvale');
    expect(view.host.querySelector('[data-scene]')?.getAttribute('data-scene')).toBe('sunny');

    await at(2, 2, '');
    await vi.waitFor(() => expect(view.text('[data-label]')).toBe('Snow'));
    expect(view.text('[data-city]')).toBe('—');
    expect(view.all('[data-forecast] > div')).toHaveLength(1);
    expect(view.text('[data-forecast]')).toBe('FRI22°11');
  });

  it('says the weather is unavailable, with the service’s status, when the place’s first fetch fails', async () => {
    status = 503;
    await at(3, 3);
    const view = await mount(<WeatherWidget />);
    await vi.waitFor(() => expect(view.text('[data-state]')).toBe('Weather unavailable'));
    expect(view.text('[data-error]')).toBe('HTTP 503');
    expect(weatherCache.get().loading).toBe(false);
  });
});
