// The zones of iCalendar TZIDs. Apart from the wall clock, since only the feeds' parser needs
// the table of Windows zone names, and the lintel loads the parser when a feed first arrives.
import { findIana } from 'windows-iana';

import type { Zone } from './civil';

const knownZones = new Map<string, boolean>();

function isIana(name: string): boolean {
  let known = knownZones.get(name);
  if (known === undefined) {
    try {
      new Intl.DateTimeFormat('en-US', { timeZone: name });
      known = true;
    } catch {
      known = false;
    }
    knownZones.set(name, known);
  }
  return known;
}

/**
 * The zone a TZID names: an IANA name, one behind a vendor's prefix ("/mozilla.org/…/Europe/
 * Berlin"), or a Windows zone name; null when none is known, so the time floats.
 */
export function resolveTzid(tzid: string): Zone | null {
  const name = tzid.trim().replace(/^"|"$/g, '');
  if (!name) return null;
  if (/^(utc|gmt|z)$/i.test(name)) return 'UTC';
  if (isIana(name)) return name;
  const segments = name.split('/').filter(Boolean);
  for (let i = 1; i < segments.length; i++) {
    const tail = segments.slice(i).join('/');
    if (tail.includes('/') && isIana(tail)) return tail;
  }
  try {
    const iana = findIana(name).find(isIana);
    if (iana) return iana;
  } catch {
    // Not a Windows name either.
  }
  return null;
}
