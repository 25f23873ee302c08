// The settings of single widgets: the weather's place, the calendar's reminder, the webcam.
import { flag, number, setterOf, text, type DataOf, type SliceSet } from './slice';

export const WEATHER_FIELDS = {
  weatherCity: text(''),
  weatherLat: number(0),
  weatherLon: number(0),
};
export type WeatherSettingsData = DataOf<typeof WEATHER_FIELDS>;

export interface WeatherSettingsActions {
  setWeatherCity(value: string): void;
  setWeatherLocation(lat: number, lon: number): void;
}

export function createWeatherSettings(set: SliceSet<WeatherSettingsData>): WeatherSettingsActions {
  return {
    setWeatherCity: setterOf(set)('weatherCity'),
    setWeatherLocation: (weatherLat, weatherLon) => set({ weatherLat, weatherLon }),
  };
}

export const CALENDAR_FIELDS = {
  calendarNotifyBefore: number(60),
};
export type CalendarSettingsData = DataOf<typeof CALENDAR_FIELDS>;

export interface CalendarSettingsActions {
  setCalendarNotifyBefore(value: number): void;
}

export function createCalendarSettings(set: SliceSet<CalendarSettingsData>): CalendarSettingsActions {
  return { setCalendarNotifyBefore: setterOf(set)('calendarNotifyBefore') };
}

export const WEBCAM_FIELDS = {
  webcamDeviceId: text(''),
  webcamAutoStart: flag(false),
};
export type WebcamSettingsData = DataOf<typeof WEBCAM_FIELDS>;

export interface WebcamSettingsActions {
  setWebcamDeviceId(value: string): void;
  setWebcamAutoStart(value: boolean): void;
}

export function createWebcamSettings(set: SliceSet<WebcamSettingsData>): WebcamSettingsActions {
  const setter = setterOf(set);
  return {
    setWebcamDeviceId: setter('webcamDeviceId'),
    setWebcamAutoStart: setter('webcamAutoStart'),
  };
}
