import { describe, expect, it } from 'vitest';

import { clockFace } from './clock';

describe('the clock face', () => {
  it.each<[string, Date, Partial<ReturnType<typeof clockFace>>]>([
    ['bright colon on an even second', new Date(2026, 11, 19, 12, 0, 0), { hours: '12', minutes: '00', colon: 0.92 }],
    ['dim colon on an odd second', new Date(2026, 11, 19, 12, 0, 1), { colon: 0.18 }],
    ['24-hour, two digits', new Date(2026, 11, 19, 7, 5, 30), { hours: '07', minutes: '05', secondsShare: 0.5 }],
    ['the date in capitals', new Date(2026, 11, 19, 23, 59, 59), { hours: '23', date: 'SAT, DEC 19' }],
  ])('%s', (_, at, face) => expect(clockFace(at)).toMatchObject(face));
});
