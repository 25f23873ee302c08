// Times as the alerts write them, built by hand so that every web engine writes them alike.
export const pad2 = (n: number) => String(n).padStart(2, '0');

export const MONTHS = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

/** "07:30": local, 24-hour, as alarms are stored. */
export const hhmm = (d: Date) => `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;

/** "2025-03-01", the local date. */
export const localDate = (d: Date) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;

/** "07:30" → "7:30", "00:05" → "12:05", "13:05" → "1:05"; no am or pm. */
export function hero12(time: string): string {
  const [h = 0, m = 0] = time.split(':').map(Number);
  return `${h % 12 === 0 ? 12 : h % 12}:${pad2(m)}`;
}

/** "3:05 PM": numeric hour and two-digit minute. */
export const shortTime = (d: Date) => `${hero12(hhmm(d))} ${d.getHours() < 12 ? 'AM' : 'PM'}`;
