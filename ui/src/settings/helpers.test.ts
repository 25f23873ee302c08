import { describe, expect, it } from 'vitest';

import { validateIcalUrl } from './bindings';
import { feedbackUrl } from './links';
import { agoText, notesSummary, shortAgo } from './time';

const NOW = 1_800_000_000_000;
const S = 1000;
const M = 60 * S;
const H = 60 * M;

describe('the settings texts', () => {
  it.each([
    [0, 'just now'],
    [-5 * S, 'just now'],
    [59.4 * S, 'just now'],
    [59.6 * S, '1 minute ago'],
    [89 * S, '1 minute ago'],
    [90 * S, '2 minutes ago'],
    [59 * M, '59 minutes ago'],
    [59.5 * M, '1 hour ago'],
    [23 * H, '23 hours ago'],
    [23.5 * H, '1 day ago'],
    [3 * 24 * H, '3 days ago'],
  ])('"Last checked" %d ms ago reads %s', (ago, text) => {
    expect(agoText(NOW - ago, NOW)).toBe(text);
  });

  it.each([
    [59 * S, 'just now'],
    [60 * S, '1m ago'],
    [59.9 * M, '59m ago'],
    [60 * M, '1h ago'],
    [47.9 * H, '1d ago'],
  ])('the short time %d ms ago floors to %s', (ago, text) => {
    expect(shortAgo(NOW - ago, NOW)).toBe(text);
  });

  it('summarises release notes by their first two lines without markdown marks', () => {
    expect(notesSummary('## What changed\n\n- Faster start\r\n* > Fewer crashes\n- third')).toBe('What changed · Faster start');
    expect(notesSummary('')).toBe('');
    expect(notesSummary(undefined)).toBe('');
  });

  it.each([
    ['1.2.0', 'linux-6.1.0', 'https://tirvane.app/feedback?v=1.2.0&os=linux-6.1.0'],
    [' 1.2.0 ', '', 'https://tirvane.app/feedback?v=1.2.0'],
    ['1.2 beta', 'linux-6.1.0', 'https://tirvane.app/feedback?os=linux-6.1.0'],
    ['x'.repeat(21), 'o'.repeat(41), 'https://tirvane.app/feedback'],
    ['1.0&os=evil', undefined, 'https://tirvane.app/feedback'],
    [undefined, undefined, 'https://tirvane.app/feedback'],
  ])('feedback for v=%s os=%s goes to %s', (v, os, url) => {
    expect(feedbackUrl(v, os)).toBe(url);
  });

  it.each([
    ['webcal://h.example/x.ics', { url: 'https://h.example/x.ics' }],
    ['WEBCALS://h.example/x', { url: 'https://h.example/x' }],
    ['  https://h.example/basic.ics ', { url: 'https://h.example/basic.ics' }],
    ['ftp://h.example/x', { error: 'The address must start with https:// or webcal://' }],
    // The address is a secret: plain http would send it in the clear.
    ['http://h.example/x', { error: 'The address must start with https:// or webcal://' }],
    ['   ', { error: 'Paste the iCal address' }],
    ['https://', { error: "That doesn't look like a web address" }],
  ])('an iCal address %j checks as %j', (text, result) => {
    expect(validateIcalUrl(text)).toEqual(result);
  });
});
