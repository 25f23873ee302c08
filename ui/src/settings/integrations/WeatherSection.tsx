import { Building2, MapPin } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { useSettingsStore } from '../../stores/settings';
import { Button, Row, Section, TextInput } from '../controls';

export const NOMINATIM = 'https://nominatim.openstreetmap.org';
export const POSITION_TIMEOUT_MS = 8_000;
export const TYPING_SETTLE_MS = 600;

export type GetPosition = (timeoutMs: number) => Promise<{ latitude: number; longitude: number }>;

export const browserPosition: GetPosition = (timeout) =>
  new Promise((resolve, reject) => {
    if (!navigator.geolocation) return reject(new Error('no geolocation'));
    navigator.geolocation.getCurrentPosition((p) => resolve(p.coords), reject, { timeout });
  });

const round4 = (v: number) => Math.round(v * 10_000) / 10_000;

/** The place's name from a reverse lookup, or null. */
export async function cityAt(lat: number, lon: number, fetcher: typeof fetch = fetch): Promise<string | null> {
  const url = `${NOMINATIM}/reverse?lat=${lat}&lon=${lon}&format=json`;
  const answer = await fetcher(url, { headers: { 'Accept-Language': 'en' }, signal: AbortSignal.timeout(10_000) });
  if (!answer.ok) return null;
  const address = ((await answer.json()) as { address?: Record<string, unknown> })?.address ?? {};
  for (const key of ['city', 'town', 'village', 'county']) {
    const v = address[key];
    if (typeof v === 'string' && v.trim()) return v.trim();
  }
  return null;
}

/** The detection, with its own busy flag and error. */
export async function detectLocation(getPosition: GetPosition, lookup: typeof cityAt = cityAt): Promise<string> {
  let position;
  try {
    position = await getPosition(POSITION_TIMEOUT_MS);
  } catch {
    return 'Location access denied. Enter coordinates manually.';
  }
  const lat = round4(position.latitude);
  const lon = round4(position.longitude);
  useSettingsStore.getState().setWeatherLocation(lat, lon);
  try {
    const city = await lookup(lat, lon);
    if (city) useSettingsStore.getState().setWeatherCity(city);
  } catch {
    // The coordinates stand; the city stays as it was.
  }
  return '';
}

/** A coordinate typed by hand: a number within its range, else nothing to store. */
export function coordinate(text: string, limit: number): number | null {
  if (text.trim() === '') return 0;
  const v = Number(text);
  if (!Number.isFinite(v) || Math.abs(v) > limit) return null;
  return v;
}

function CoordinateField({ label, limit, value, store }: { label: string; limit: number; value: number; store(v: number): void }) {
  const [text, setText] = useState(String(value));
  const [bad, setBad] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => {
    if (document.activeElement?.getAttribute('aria-label') !== label) setText(String(value));
  }, [value, label]);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <Row label={label} detail={bad ? `Between -${limit} and ${limit}` : undefined} detailError={bad} leading={<span className="cc-tile-space" />}>
      <TextInput
        type="number"
        step={0.001}
        min={-limit}
        max={limit}
        aria-label={label}
        value={text}
        onChange={(e) => {
          const typed = e.target.value;
          setText(typed);
          const v = coordinate(typed, limit);
          setBad(v === null);
          clearTimeout(timer.current);
          if (v !== null) timer.current = setTimeout(() => store(v), TYPING_SETTLE_MS);
        }}
      />
    </Row>
  );
}

export function WeatherSection({ getPosition = browserPosition }: { getPosition?: GetPosition }) {
  const lat = useSettingsStore((s) => s.weatherLat);
  const lon = useSettingsStore((s) => s.weatherLon);
  const city = useSettingsStore((s) => s.weatherCity);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const detect = async () => {
    setError('');
    setBusy(true);
    setError(await detectLocation(getPosition));
    setBusy(false);
  };
  const settings = () => useSettingsStore.getState();
  return (
    <Section header="Weather" footer={error ? <span className="cc-error">{error}</span> : 'Powered by Open-Meteo. No API key needed.'}>
      <Row icon={MapPin} iconColor="#0A84FF" label="Detect my location" detail={lat !== 0 && lon !== 0 ? `${lat.toFixed(2)}, ${lon.toFixed(2)}` : undefined}>
        <Button onClick={() => void detect()} disabled={busy}>
          <MapPin size={11} /> {busy ? 'Detecting…' : 'Detect'}
        </Button>
      </Row>
      <Row icon={Building2} iconColor="#8E8E93" label="City">
        <TextInput aria-label="City" placeholder="e.g. Mumbai" value={city} onChange={(e) => settings().setWeatherCity(e.target.value)} />
      </Row>
      <CoordinateField label="Latitude" limit={90} value={lat} store={(v) => settings().setWeatherLocation(v, settings().weatherLon)} />
      <CoordinateField label="Longitude" limit={180} value={lon} store={(v) => settings().setWeatherLocation(settings().weatherLat, v)} />
    </Section>
  );
}
