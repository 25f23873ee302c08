// A still drawing of an alert's glyph in its accent colour; the animated glyphs come with the cards.
import {
  Battery, BatteryFull, BatteryLow, Bell, BellRing, Bluetooth, Cpu, Download, Earbuds, EthernetPort,
  Gamepad2, Gauge, Headphones, Keyboard, Mouse, Smartphone, Speaker, Star, Timer, Watch, Wifi, WifiOff, Zap,
  type LucideIcon,
} from 'lucide-react';

import type { DeviceGlyphType, Glyph } from './types';

const DEVICES: Record<DeviceGlyphType, LucideIcon> = {
  headphones: Headphones,
  earbuds: Earbuds,
  gamepad: Gamepad2,
  mouse: Mouse,
  keyboard: Keyboard,
  speaker: Speaker,
  phone: Smartphone,
  watch: Watch,
  generic: Bluetooth,
};

function iconOf(glyph: Glyph): LucideIcon | null {
  switch (glyph.kind) {
    case 'bolt':
      return Zap;
    case 'cell':
      return glyph.mode === 'full' ? BatteryFull : glyph.mode === 'low' ? BatteryLow : Battery;
    case 'chip':
      return Cpu;
    case 'device':
      return DEVICES[glyph.deviceType];
    case 'wifi':
      return glyph.online ? Wifi : WifiOff;
    case 'ethernet':
      return EthernetPort;
    case 'bell':
      return glyph.small ? Bell : BellRing;
    case 'timer':
      return Timer;
    case 'download':
      return Download;
    case 'gauge':
      return Gauge;
    case 'star':
      return Star;
    case 'dateTile':
      return null;
  }
}

export function GlyphIcon({ glyph, accent }: { glyph: Glyph; accent: string }) {
  const dim = (glyph.kind === 'wifi' || glyph.kind === 'ethernet' || glyph.kind === 'device') &&
    !('online' in glyph ? glyph.online : glyph.connected);
  const glow = { filter: `drop-shadow(0 0 10px ${accent}99) drop-shadow(0 0 4px ${accent}66)` };
  if (glyph.kind === 'dateTile') {
    return (
      <div data-glyph="dateTile" className="flex h-[44px] w-[40px] flex-col overflow-hidden rounded-[9px] bg-white/10" style={glow}>
        <div className="flex h-[14px] items-center justify-center text-[7px] font-bold tracking-[0.1em] text-white" style={{ background: accent }}>
          {glyph.month}
        </div>
        <div className="flex flex-1 items-center justify-center font-mono text-[20px] text-white">{glyph.day}</div>
      </div>
    );
  }
  const Icon = iconOf(glyph)!;
  return (
    <div data-glyph={glyph.kind} className="flex h-[66px] w-[54px] items-center justify-center" style={{ ...glow, opacity: dim ? 0.45 : 1 }}>
      <Icon size={36} color={accent} strokeWidth={1.6} />
    </div>
  );
}
