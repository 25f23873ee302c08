// The system card: processor load as a large number, then bars for processor, memory, graphics
// (when the core knows it) and network, polled every 2 s.
import { m, useSpring, useTransform } from 'motion/react';
import { useEffect, useRef, useState } from 'react';
import { shallow } from 'zustand/shallow';

import { call, type SystemStats } from '../../bridge';
import { springGentle, ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { Card, SectionLabel } from '../Card';
import { CountUpNumber } from '../CountUpNumber';
import { useRepeatingTimer } from '../useRepeatingTimer';
import { barShare, cpuLoad, netText, ZERO_STATS } from './system';

export const SYSTEM_POLL_MS = 2000;

function Bar({ label, colour, share, value }: { label: string; colour: string; share: number; value: string }) {
  // Sprung, but written in whole percent: each new width costs the web view a paint.
  const spring = useSpring(share, springGentle);
  const width = useTransform(spring, (v) => `${Math.round(v)}%`);
  useEffect(() => spring.set(share), [spring, share]);
  return (
    <div data-bar={label} className="flex items-center" style={{ gap: 8 }}>
      <span style={{ width: 26, fontSize: ThemeTextSizes.label, fontWeight: 600, letterSpacing: '0.08em', color: ThemeColors.t2 }}>
        {label}
      </span>
      <div className="flex-1 overflow-hidden" style={{ height: 3, borderRadius: 2, background: 'rgba(255,255,255,0.07)' }}>
        <m.div style={{ width, height: '100%', borderRadius: 2, background: colour }} />
      </div>
      <span
        data-value
        style={{ minWidth: 58, textAlign: 'right', fontFamily: ThemeFonts.mono, fontSize: ThemeTextSizes.xs, color: ThemeColors.t1 }}
      >
        {value}
      </span>
    </div>
  );
}

// Inside the card: its slot clips whatever lies outside.
const GLOW = {
  normal: 'inset 0 0 0 0 transparent',
  high: 'inset 0 0 24px rgba(255,149,0,0.16)',
  critical: 'inset 0 0 30px rgba(255,59,48,0.30), inset 0 0 0 1px rgba(255,59,48,0.45)',
} as const;

export default function SystemWidget() {
  const [stats, setStats] = useState<SystemStats>(ZERO_STATS);
  const shown = useRef(stats);
  useRepeatingTimer(() => {
    // An unchanged answer renders nothing (an equal state set again may still cost a render).
    const keep = (next: SystemStats) => {
      if (shallow(shown.current, next)) return;
      shown.current = next;
      setStats(next);
    };
    call('get_system_stats').then(keep, () => keep(ZERO_STATS));
  }, SYSTEM_POLL_MS);
  const cpu = cpuLoad(stats.cpu_percent);
  const up = netText(stats.net_upload_mbps);
  const down = netText(stats.net_download_mbps);

  return (
    <Card widget="system" style={{ gap: 7, boxShadow: GLOW[cpu.load], transition: 'box-shadow 1.2s' }}>
      <div className="flex items-baseline justify-between">
        <SectionLabel>System</SectionLabel>
        <CountUpNumber
          value={cpu.level}
          duration={600}
          suffix="%"
          style={{ fontFamily: ThemeFonts.mono, fontSize: 26, fontWeight: 300, color: cpu.colour, transition: 'color 1.2s', lineHeight: 1 }}
        />
      </div>
      <div className="flex flex-1 flex-col justify-center" style={{ gap: 9 }}>
        <Bar label="CPU" colour="#30D158" share={barShare(stats.cpu_percent)} value={`${cpu.level}%`} />
        <Bar label="RAM" colour={ThemeColors.purple} share={barShare(stats.ram_percent)} value={`${Math.round(stats.ram_percent)}%`} />
        {stats.gpu_percent !== null && (
          <Bar label="GPU" colour={ThemeColors.blue} share={barShare(stats.gpu_percent)} value={`${Math.round(stats.gpu_percent)}%`} />
        )}
        <Bar label="NET" colour={ThemeColors.amber} share={barShare(stats.net_download_mbps)} value={`↑${up} ↓${down}`} />
      </div>
    </Card>
  );
}
