// Every card and every glyph as the banner holds them, each in a banner-sized black frame.
import { MotionConfig } from 'motion/react';
import { createRoot } from 'react-dom/client';

import { ItemCard } from '../../../src/alerts/cards';
import { GlyphIcon } from '../../../src/alerts/glyphs';
import { bannerSize } from '../../../src/alerts/sizes';
import type { AlertItem, Glyph } from '../../../src/alerts/types';
import { styleNonce } from '../../../src/shared/styleNonce';
import '../../../src/styles/index.css';

// A small gradient square, as the core would hand over a sender's picture.
const AVATAR = 'iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAYAAADED76LAAAAOElEQVR4nH3GQRHAMBDDQEMsiIA4EAFREAEhEOXSGIEeO7Phmd+E1YgwjQi7EeFtRDiNCDQifI24CC61QTTA3cEAAAAASUVORK5CYII=';

const app = (appId: string, appName: string, aumid?: string) => ({ appId, appName, ...(aumid ? { aumid } : {}) });

const CARDS: [string, AlertItem][] = [
  ['alert', { type: 'alert', id: 'a', kind: 'alarm', label: 'Alarm', hero: '07:30', heroKind: 'number', heroFont: 'led',
    sub: 'Wake up', accent: '#FF9F0A', glyph: { kind: 'bell' }, ttl: 1,
    actions: [{ id: 'stop', label: 'Stop', primary: true }, { id: 'snooze', label: 'Snooze 9m' }] }],
  ['message-reply', { type: 'message', id: 'm', ...app('whatsapp', 'WhatsApp'), sender: 'Emma Johnson',
    body: 'Hey! Are you free this evening? Wanted to grab coffee ☕', ttl: 1 }],
  ['message-avatar', { type: 'message', id: 'm2', ...app('signal', 'Signal'), sender: 'Liam Brown', body: 'On my way',
    avatarBase64: AVATAR, ttl: 1 }],
  ['message-open', { type: 'message', id: 'm3', ...app('org.example.notes', 'Notes', 'org.example.Notes'), sender: '😀 Mia Chen',
    body: 'A long note that wraps over two lines and then is cut off with an ellipsis, as the card clamps it.', ttl: 1 }],
  ['call', { type: 'call', id: 'c', ...app('phonelink', 'Phone Link'), caller: 'Sarah Miller', ttl: 1 }],
  ['meeting', { type: 'meeting', id: 'mt', ...app('teams', 'Microsoft Teams', 'teams'), title: 'Q3 Product Review', timeLabel: '3:00 pm', ttl: 1 }],
  ['system', { type: 'system', id: 's', ...app('org.example.notes', 'Notes', 'org.example.Notes'), title: 'Download complete',
    body: 'tirvane-v2.1.0-setup.exe', ttl: 1 }],
  ['calendar', { type: 'calendar', id: 'cal', title: 'Design Review', startTime: 'Tomorrow at 2:30 PM', ttl: 1 }],
];

const GLYPHS: [string, Glyph][] = [
  ['bolt', { kind: 'bolt', level: 0.6 }],
  ['cell', { kind: 'cell', level: 0.45, mode: 'normal' }],
  ['cell-low', { kind: 'cell', level: 0.12, mode: 'low' }],
  ['cell-full', { kind: 'cell', level: 1, mode: 'full' }],
  ['chip', { kind: 'chip', level: 0.7 }],
  ['device', { kind: 'device', deviceType: 'headphones', connected: true, level: 0.72 }],
  ['device-off', { kind: 'device', deviceType: 'gamepad', connected: false }],
  ['wifi', { kind: 'wifi', online: true }],
  ['wifi-off', { kind: 'wifi', online: false }],
  ['ethernet', { kind: 'ethernet', online: true }],
  ['ethernet-off', { kind: 'ethernet', online: false }],
  ['bell', { kind: 'bell' }],
  ['timer', { kind: 'timer' }],
  ['dateTile', { kind: 'dateTile', month: 'MAR', day: 14 }],
  ['download', { kind: 'download', progress: 0.4 }],
  ['gauge', { kind: 'gauge', level: 0.75 }],
  ['star', { kind: 'star' }],
];

const none = () => {};

createRoot(document.getElementById('root')!).render(
  <MotionConfig nonce={styleNonce()}>
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10, padding: 12, background: '#fff' }}>
      {CARDS.map(([name, item]) => {
        const { w, h } = bannerSize(item, false);
        return (
          <div key={name} data-scene={name} style={{ position: 'relative', width: w, height: h, background: '#000', borderRadius: '0 0 22px 22px', overflow: 'hidden' }}>
            <ItemCard item={item} onAction={none} dismiss={none} markRead={none} setBannerExpanded={none} />
          </div>
        );
      })}
      <div data-scene="glyphs" style={{ display: 'flex', flexWrap: 'wrap', gap: 6, width: 560, padding: 8, background: '#000' }}>
        {GLYPHS.map(([name, glyph]) => (
          <div key={name} data-glyph-scene={name}>
            <GlyphIcon glyph={glyph} accent={glyph.kind === 'bolt' ? '#FFD600' : '#0A84FF'} />
          </div>
        ))}
      </div>
    </div>
  </MotionConfig>,
);
