import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../bridge/fake';
import { click, mount, settle, unmountAll } from '../testing';
import { AppIcon, AppIconCache } from './AppIcon';
import { brandColour, brandOf, brandScheme, firstLetter, initials, PEOPLE_COLOURS, peopleColour, replyTarget } from './brands';
import { CallCard, DISMISS_AFTER_FLIGHT_MS, MeetingCard, meetingColour, MessageCard, SEND_FLIGHT_MS, type CardProps } from './cards';
import { GlyphIcon } from './glyphs';
import { surfaceY } from './LiquidFill';
import type { AlertItem, CallItem, MessageItem } from './types';

describe('brand table', () => {
  it.each<[string, string, string | undefined, string | undefined, string]>([
    // appId, appName, logo slug, colour, scheme
    ['whatsapp', 'WhatsApp', 'whatsapp', '#25D366', 'whatsapp://'],
    ['com.twitter.android', '', 'x', '#000000', ''],
    ['xcorp.x', '', 'x', '#000000', ''],
    ['teams', 'Microsoft Teams', undefined, '#6264A7', 'msteams://'],
    ['org.mozilla.firefox', 'Firefox', 'firefoxbrowser', '#FF7139', ''],
    ['acme', 'Google Calendar', 'googlecalendar', '#4285F4', ''],
    ['acme', 'Acme', undefined, undefined, ''],
  ])('%s / %s', (appId, appName, slug, colour, scheme) => {
    expect(brandOf(appId, appName)?.slug).toBe(slug);
    expect(brandColour(appId, appName)).toBe(colour);
    expect(brandScheme(appId)).toBe(scheme);
  });

  it('looks the scheme up by the app id alone', () => {
    expect(brandScheme('Acme')).toBe('');
    expect(brandOf('acme', 'Discord Helper')?.slug).toBe('discord');
  });
});

describe('people', () => {
  it.each([
    ['Emma Johnson', 3],
    ['Liam Brown', 1],
    ['Mia Chen', 7],
  ])('%s gets colour %i', (name, index) => {
    expect(peopleColour(name)).toBe(PEOPLE_COLOURS[index]);
    expect(peopleColour(name)).toBe(peopleColour(name));
  });

  it.each([
    ['ann lee', 'AL'],
    ['  Bo  ', 'B'],
    ['😀 Smile Face', '😀S'],
    ['𠮷野 家', '𠮷家'],
    ['', ''],
  ])('initials of %j are %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it('takes a whole code point for a letter tile', () => {
    expect(firstLetter('🦊 Fox')).toBe('🦊');
  });
});

describe('reply target', () => {
  it.each([
    ['whatsapp', 'a & b #c? ☕ d', 'whatsapp://send?text=a%20%26%20b%20%23c%3F%20%E2%98%95%20d'],
    ['telegram', 'hi there', 'tg://msg?text=hi%20there'],
    ['discord', 'hi', 'discord://'],
    ['teams', 'hi', 'msteams://'],
    ['instagram', 'hi', ''],
  ])('%s', (appId, text, target) => {
    expect(replyTarget(appId, text)).toBe(target);
  });
});

describe('liquid fill', () => {
  it.each([
    [10, 60, 0, 60],
    [10, 60, 1, 10],
    [10, 60, 0.5, 35],
    [10, 60, 1.4, 10],
    [10, 60, -1, 60],
  ])('the surface of %i..%i at %d lies at %d', (top, bottom, level, y) => {
    expect(surfaceY(top, bottom, level)).toBe(y);
  });
});

describe('glyphs', () => {
  afterEach(unmountAll);

  it('shows the battery cap strong from 0.9 up', async () => {
    const m = await mount(<GlyphIcon glyph={{ kind: 'cell', level: 0.89, mode: 'normal' }} accent="#30D158" />);
    expect(m.host.querySelector('[data-cap]')!.getAttribute('opacity')).toBe('0.25');
    await m.render(<GlyphIcon glyph={{ kind: 'cell', level: 0.9, mode: 'normal' }} accent="#30D158" />);
    expect(m.host.querySelector('[data-cap]')!.getAttribute('opacity')).toBe('0.9');
  });

  it('fills the gauge to at least 0.02', async () => {
    const m = await mount(<GlyphIcon glyph={{ kind: 'gauge', level: 0 }} accent="#FF9F0A" />);
    expect(m.host.querySelector('[data-gauge-arc]')!.getAttribute('data-gauge-arc')).toBe('0.02');
  });

  it('draws every kind', async () => {
    const glyphs = [
      { kind: 'bolt', level: 0.5 }, { kind: 'cell', level: 0.2, mode: 'low' }, { kind: 'chip', level: 0.7 },
      { kind: 'device', deviceType: 'mouse', connected: true, level: 0.4 }, { kind: 'wifi', online: false },
      { kind: 'ethernet', online: true }, { kind: 'bell' }, { kind: 'timer' }, { kind: 'dateTile', month: 'MAR', day: 9 },
      { kind: 'download', progress: 1 }, { kind: 'gauge', level: 0.5 }, { kind: 'star' },
    ] as const;
    for (const glyph of glyphs) {
      const m = await mount(<GlyphIcon glyph={glyph} accent="#0A84FF" />);
      expect(m.host.querySelector(`[data-glyph="${glyph.kind}"] svg, [data-glyph="${glyph.kind}"] [data-date-tile]`)).not.toBeNull();
    }
  });
});

describe('app icon', () => {
  afterEach(unmountAll);

  it('asks for an app icon once per app, never for a brand, and shares the pending answer', async () => {
    let answer: (icon: string | null) => void = () => {};
    const fetch = vi.fn(() => new Promise<string | null>((resolve) => (answer = resolve)));
    const cache = new AppIconCache(fetch);
    const m = await mount(
      <>
        <AppIcon appId="whatsapp" appName="WhatsApp" aumid="whatsapp" cache={cache} />
        <AppIcon appId="acme" appName="Acme" aumid="acme.desktop" cache={cache} />
        <AppIcon appId="acme" appName="Acme" aumid="acme.desktop" cache={cache} />
      </>,
    );
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch).toHaveBeenCalledWith('acme.desktop');
    expect(m.all('[data-app-icon="letter"]').map((e) => e.textContent)).toEqual(['A', 'A']);
    await settle(() => answer('iVBORw0KGgo='));
    expect(m.all('[data-app-icon="image"]')).toHaveLength(2);
    expect(m.all('[data-app-icon="brand"]')).toHaveLength(1);
    await mount(<AppIcon appId="acme" appName="Acme" aumid="acme.desktop" cache={cache} />);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('shows the letter tile when the icon fails, and Teams without a logo', async () => {
    const cache = new AppIconCache(() => Promise.reject('no icon'));
    const m = await mount(
      <>
        <AppIcon appId="teams" appName="Microsoft Teams" aumid="teams" cache={cache} />
        <AppIcon appId="" appName="" cache={cache} />
      </>,
    );
    await settle();
    expect(m.all('[data-app-icon]').map((e) => [e.getAttribute('data-app-icon'), e.textContent])).toEqual([
      ['letter', 'M'],
      ['letter', '?'],
    ]);
  });
});

describe('cards', () => {
  let fake: FakeBridge;
  const ops = () => ({ onAction: vi.fn(), dismiss: vi.fn(), markRead: vi.fn(), setBannerExpanded: vi.fn() });
  const message = (over: Partial<MessageItem> = {}): MessageItem => ({
    type: 'message', id: 'm1', appId: 'whatsapp', appName: 'WhatsApp', sender: 'Emma Johnson', body: 'Coffee?', ttl: 10_000, ...over,
  });

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    fake = installFakeBridge();
    for (const cmd of ['set_clipboard_text', 'paste_after_delay', 'plugin:opener|open_url', 'open_notification_source']) fake.reply(cmd, null);
    fake.reply('get_app_icon', null);
  });
  afterEach(async () => {
    await unmountAll();
    vi.useRealTimers();
    removeFakeBridge();
  });

  const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  async function reply(card: CardProps<AlertItem>['item'], text: string, props = ops()) {
    const m = await mount(<MessageCard {...props} item={card as MessageItem} />);
    const field = m.host.querySelector<HTMLInputElement>('[data-reply]')!;
    expect(field.placeholder).toBe(`Reply to ${(card as MessageItem).sender}…`);
    await settle(() => field.focus());
    expect(props.setBannerExpanded).toHaveBeenLastCalledWith(true);
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    await settle(() => {
      setter.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await settle(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    return { m, props };
  }

  it('replies to WhatsApp through its link: clipboard, then the link, no paste, gone 400 ms after the flight', async () => {
    const text = ' a & b #c? ☕ ';
    const { m, props } = await reply(message(), text);
    expect(fake.argsOf('set_clipboard_text')).toEqual([{ text: 'a & b #c? ☕', secret: true }]);
    expect(m.text('[data-sending]')).toContain('Opening WhatsApp — pasting…');
    expect(fake.argsOf('plugin:opener|open_url')).toEqual([]);
    await advance(SEND_FLIGHT_MS);
    expect(fake.argsOf('plugin:opener|open_url')).toEqual([{ url: 'whatsapp://send?text=a%20%26%20b%20%23c%3F%20%E2%98%95' }]);
    expect(m.host.querySelector('[data-sending], [data-reply]')).toBeNull();
    expect(fake.argsOf('paste_after_delay')).toEqual([]);
    await advance(DISMISS_AFTER_FLIGHT_MS - 1);
    expect(props.dismiss).not.toHaveBeenCalled();
    await advance(1);
    expect(props.dismiss).toHaveBeenCalledTimes(1);
  });

  it('pastes into an app opened by its scheme, and only once the opener succeeded', async () => {
    await reply(message({ appId: 'discord', appName: 'Discord' }), 'on my way');
    await advance(SEND_FLIGHT_MS);
    expect(fake.argsOf('plugin:opener|open_url')).toEqual([{ url: 'discord://' }]);
    expect(fake.argsOf('paste_after_delay')).toEqual([{ delayMs: 500, scheme: 'discord' }]);
    await unmountAll();

    fake.fail('plugin:opener|open_url', 'no handler');
    const { props } = await reply(message({ id: 'm2', appId: 'slack', appName: 'Slack' }), 'later');
    await advance(SEND_FLIGHT_MS + DISMISS_AFTER_FLIGHT_MS);
    expect(fake.argsOf('paste_after_delay')).toHaveLength(1);
    expect(props.dismiss).toHaveBeenCalledTimes(1);
  });

  it('ignores an empty reply', async () => {
    const { m, props } = await reply(message(), '   ');
    expect(m.host.querySelector('[data-sending]')).toBeNull();
    expect(m.host.querySelector<HTMLButtonElement>('[data-send]')!.disabled).toBe(true);
    expect(fake.argsOf('set_clipboard_text')).toEqual([]);
    expect(props.dismiss).not.toHaveBeenCalled();
  });

  it.each<[string, Partial<MessageItem>, object]>([
    ['a site', { webSite: 'web.whatsapp.com', aumid: 'chromium' }, { aumid: 'chromium', webSite: 'web.whatsapp.com' }],
    ['an app without a scheme', { appId: 'instagram', appName: 'Instagram' }, { aumid: '', webSite: null }],
  ])('offers no reply for %s, only opening it', async (_, over, args) => {
    const props = ops();
    const m = await mount(<MessageCard {...props} item={message(over)} />);
    expect(m.host.querySelector('[data-reply]')).toBeNull();
    const open = m.host.querySelector('[data-open-source]')!;
    expect(open.textContent).toBe(`Open ${message(over).appName}`);
    await click(open);
    expect(fake.argsOf('open_notification_source')).toEqual([args]);
    expect(props.dismiss).toHaveBeenCalledTimes(1);
  });

  it('accepts a call by the app scheme, declines by marking read', async () => {
    const call: CallItem = { type: 'call', id: 'c', appId: 'zoom', appName: 'Zoom', caller: 'Liam Brown', ttl: 30_000 };
    const props = ops();
    const m = await mount(<CallCard {...props} item={call} />);
    expect(m.host.textContent).toContain('Incoming call');
    expect(m.host.textContent).toContain('via Zoom');
    await click(m.host.querySelector('[data-call="decline"]'));
    expect(props.markRead).toHaveBeenCalledTimes(1);
    expect(fake.argsOf('plugin:opener|open_url')).toEqual([]);
    await click(m.host.querySelector('[data-call="accept"]'));
    expect(fake.argsOf('plugin:opener|open_url')).toEqual([{ url: 'zoommtg://' }]);
    expect(props.markRead).toHaveBeenCalledTimes(2);
  });

  it('joins a meeting by its scheme; an app without one only marks it read', async () => {
    const props = ops();
    const m = await mount(<MeetingCard {...props} item={{ type: 'meeting', id: 'x', appId: 'webex', appName: 'Webex', title: 'Sync', ttl: 1 }} />);
    await click(m.host.querySelector('[data-join]'));
    expect(fake.argsOf('plugin:opener|open_url')).toEqual([]);
    expect(props.markRead).toHaveBeenCalledTimes(1);
    expect([meetingColour('teams'), meetingColour('zoom'), meetingColour('webex')]).toEqual(['#6264A7', '#2D8CFF', '#0A84FF']);
  });
});
