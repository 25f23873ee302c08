// The weather card: the scene of the current conditions, the temperature, the place and a
// five-day strip.
import { AnimatePresence, m } from 'motion/react';

import { useSettingsStore } from '../../stores/settings';
import { ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { Card } from '../Card';
import { CountUpNumber } from '../CountUpNumber';
import { SCENES } from './Scenes';
import { useWeather } from './useWeather';
import { CLASS_COLOURS, conditionClass, weatherLabel, type ConditionClass, type WeatherData } from './weather';

function Quiet({ children }: { children: React.ReactNode }) {
  return (
    <Card widget="weather" style={{ alignItems: 'center', justifyContent: 'center', textAlign: 'center', gap: 4 }}>
      {children}
    </Card>
  );
}

export default function WeatherWidget() {
  const { placeSet, data, loading, error } = useWeather();
  if (!placeSet) {
    return (
      <Quiet>
        <span data-state="unset" style={{ fontSize: ThemeTextSizes.md, color: ThemeColors.t1 }}>
          Set your city in settings
        </span>
      </Quiet>
    );
  }
  if (loading) {
    return (
      <Quiet>
        <span data-state="loading" style={{ fontSize: ThemeTextSizes.md, color: ThemeColors.t1 }}>
          Loading…
        </span>
      </Quiet>
    );
  }
  if (error !== null || !data) {
    return (
      <Quiet>
        <span data-state="unavailable" style={{ fontSize: ThemeTextSizes.md, color: ThemeColors.t1 }}>
          Weather unavailable
        </span>
        {error !== null && (
          <span data-error style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 }}>
            {error}
          </span>
        )}
      </Quiet>
    );
  }
  return <WeatherCard data={data} />;
}

function WeatherCard({ data }: { data: WeatherData }) {
  const city = useSettingsStore((s) => s.weatherCity);
  const kind = conditionClass(data.weatherCode);
  const colours = CLASS_COLOURS[kind];
  const Scene = SCENES[kind];
  return (
    <Card widget="weather" style={{ padding: 0, background: '#000' }}>
      <div className="relative min-h-0 flex-1" data-scene={kind}>
        <AnimatePresence initial={false}>
          <m.div
            key={kind}
            className="absolute inset-0"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ duration: 0.75 }}
          >
            <Scene />
          </m.div>
        </AnimatePresence>
        <div className="absolute inset-0" style={{ background: 'linear-gradient(180deg, rgba(0,0,0,0.05), rgba(0,0,0,0.32))' }} />
        <span
          data-label
          className="absolute"
          style={{ left: 12, top: 10, fontSize: ThemeTextSizes.xs, fontWeight: 600, letterSpacing: '0.12em', textTransform: 'uppercase', color: colours.muted }}
        >
          {weatherLabel(data.weatherCode)}
        </span>
        <CountUpNumber
          value={data.temp}
          duration={800}
          suffix="°"
          className="absolute"
          style={{
            left: 10,
            bottom: 2,
            fontSize: 'clamp(46px, 9vw, 72px)',
            lineHeight: 1,
            fontWeight: 800,
            letterSpacing: '-0.04em',
            color: colours.text,
            fontFamily: ThemeFonts.ui,
          }}
        />
        <span
          data-city
          className="absolute overflow-hidden text-ellipsis whitespace-nowrap"
          style={{ right: 12, bottom: 10, maxWidth: '45%', fontSize: ThemeTextSizes.sm, color: colours.muted }}
        >
          {city.trim() || '—'}
        </span>
      </div>
      <div className="flex" data-forecast style={{ background: 'rgba(0,0,0,0.78)', padding: '5px 4px' }}>
        {data.daily.slice(0, 5).map((day, i) => (
          <div
            key={i}
            className="flex flex-1 flex-col items-center"
            style={{ gap: 2, borderLeft: i ? `1px solid ${ThemeColors.border}` : undefined }}
          >
            <span style={{ fontSize: ThemeTextSizes.label, fontWeight: 600, letterSpacing: '0.08em', color: ThemeColors.t1 }}>{day.day}</span>
            <Glyph kind={conditionClass(day.code)} />
            <span style={{ fontSize: ThemeTextSizes.xs, fontFamily: ThemeFonts.mono, color: ThemeColors.t0 }}>
              {day.tempMax}°<span style={{ color: ThemeColors.t2, marginLeft: 3 }}>{day.tempMin}</span>
            </span>
          </div>
        ))}
      </div>
    </Card>
  );
}

const CLOUD = 'M6 17 Q2 17 2.6 13.6 Q3.2 10.8 6.2 11 Q7 7 11 7 Q14.6 7 15.6 10.4 Q19.4 10.2 19.6 13.8 Q19.6 17 16.4 17 Z';

export function Glyph({ kind }: { kind: ConditionClass }) {
  const stroke = 'rgba(255,255,255,0.82)';
  const common = { fill: 'none', stroke, strokeWidth: 1.4, strokeLinecap: 'round' as const };
  return (
    <svg width="14" height="14" viewBox="0 0 22 22" data-glyph={kind} aria-hidden>
      {kind === 'sunny' && (
        <g {...common}>
          <circle cx="11" cy="11" r="4" />
          {Array.from({ length: 6 }, (_, i) => (
            <line key={i} x1="11" y1="2.5" x2="11" y2="4.5" transform={`rotate(${i * 60} 11 11)`} />
          ))}
        </g>
      )}
      {kind === 'partly-cloudy' && (
        <g {...common}>
          <circle cx="8" cy="8" r="3.4" stroke="#FFD60A" />
          <path d={CLOUD} fill="rgba(0,0,0,0.6)" />
        </g>
      )}
      {kind === 'cloudy' && <path d={CLOUD} {...common} />}
      {kind === 'foggy' && (
        <g {...common}>
          <line x1="4" y1="7" x2="18" y2="7" />
          <line x1="3" y1="11" x2="19" y2="11" />
          <line x1="5" y1="15" x2="17" y2="15" />
        </g>
      )}
      {(kind === 'rainy' || kind === 'drizzle') && (
        <g {...common}>
          <path d="M6 13 Q2 13 2.6 9.6 Q3.2 6.8 6.2 7 Q7 3 11 3 Q14.6 3 15.6 6.4 Q19.4 6.2 19.6 9.8 Q19.6 13 16.4 13 Z" />
          <line x1="7" y1="16" x2="6" y2="19" />
          <line x1="11" y1="16" x2="10" y2="19" />
          <line x1="15" y1="16" x2="14" y2="19" />
        </g>
      )}
      {kind === 'snowy' && (
        <g {...common}>
          <path d="M6 13 Q2 13 2.6 9.6 Q3.2 6.8 6.2 7 Q7 3 11 3 Q14.6 3 15.6 6.4 Q19.4 6.2 19.6 9.8 Q19.6 13 16.4 13 Z" />
          <circle cx="7" cy="17.5" r="0.9" fill={stroke} />
          <circle cx="11" cy="18.5" r="0.9" fill={stroke} />
          <circle cx="15" cy="17.5" r="0.9" fill={stroke} />
        </g>
      )}
      {kind === 'stormy' && (
        <g {...common}>
          <path d="M6 13 Q2 13 2.6 9.6 Q3.2 6.8 6.2 7 Q7 3 11 3 Q14.6 3 15.6 6.4 Q19.4 6.2 19.6 9.8 Q19.6 13 16.4 13 Z" />
          <path d="M12 12 L9 17 H12 L10.5 21" stroke="#FFD60A" />
        </g>
      )}
    </svg>
  );
}
