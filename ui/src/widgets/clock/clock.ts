// What the clock shows for a moment of local time.
import { shortDateCaps, two } from '../../shared/timeText';

export interface ClockFace {
  hours: string;
  minutes: string;
  /** The colon's opacity: bright on even seconds. */
  colon: number;
  date: string;
  /** Seconds into the minute, as a share of it. */
  secondsShare: number;
}

export function clockFace(d: Date): ClockFace {
  const seconds = d.getSeconds();
  return {
    hours: two(d.getHours()),
    minutes: two(d.getMinutes()),
    colon: seconds % 2 === 0 ? 0.92 : 0.18,
    date: shortDateCaps(d),
    secondsShare: seconds / 60,
  };
}
