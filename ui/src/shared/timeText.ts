// Local times and dates in the fixed US English forms the views show. Built by hand rather than
// through Intl, whose spacing differs between engines and ICU versions ("9:30 AM" may come back
// with a narrow no-break space).

export const WEEKDAY_SHORT = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;
export const MONTH_SHORT = [
  'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec',
] as const;

export const two = (n: number) => String(n).padStart(2, '0');

/** "9 AM": hour 0 and 12 read 12; "AM" before noon. */
export function hour12(hours: number): string {
  return `${hours % 12 === 0 ? 12 : hours % 12} ${hours < 12 ? 'AM' : 'PM'}`;
}

/** "7:30 AM". */
export function time12(hours: number, minutes: number): string {
  return `${hours % 12 === 0 ? 12 : hours % 12}:${two(minutes)} ${hours < 12 ? 'AM' : 'PM'}`;
}

/** "SAT, DEC 19". */
export function shortDateCaps(d: Date): string {
  return `${WEEKDAY_SHORT[d.getDay()]}, ${MONTH_SHORT[d.getMonth()]} ${d.getDate()}`.toUpperCase();
}

/** The local date as "YYYY-MM-DD". */
export function dayKey(d: Date): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}
