// The computer's battery and the connected Bluetooth devices with their levels.
import { Bluetooth, RefreshCw, Zap } from 'lucide-react';
import { m, useAnimationControls } from 'motion/react';
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';

import type { ConnectedDevice } from '../../bridge';
import { ThemeColors, ThemeFonts, ThemeTextSizes } from '../../shared/theme';
import { useEvent } from '../../shared/useEvent';
import { Card, SectionLabel } from '../Card';
import { CountUpNumber } from '../CountUpNumber';
import { useIsPreview } from '../preview';
import { useRepeatingTimer } from '../useRepeatingTimer';
import { deviceList, type DeviceList } from './deviceList';
import { batteryFill, computerStatus, deviceIcon, levelColour, splitDevices } from './devices';

export const DEVICE_POLL_MS = 60_000;
export const CONNECTION_SETTLE_MS = 2500;

/** Outside previews: a new list every 60 s, and 2.5 s after the last connection change. */
function LivePolls({ list }: { list: DeviceList }) {
  const settle = useRef<ReturnType<typeof setTimeout> | null>(null);
  useRepeatingTimer(() => void list.request(), DEVICE_POLL_MS);
  useEvent('device-connection', () => {
    if (settle.current) clearTimeout(settle.current);
    settle.current = setTimeout(() => {
      settle.current = null;
      void list.request();
    }, CONNECTION_SETTLE_MS);
  });
  useEffect(() => () => {
    if (settle.current) clearTimeout(settle.current);
  }, []);
  return null;
}

function ComputerCard({ computer, pluggedIn }: { computer: ConnectedDevice; pluggedIn: boolean | null }) {
  const status = computerStatus(computer, pluggedIn);
  const colour = levelColour(computer.battery, computer.charging);
  const Icon = deviceIcon('laptop');
  const level = computer.battery_known;
  return (
    <div
      data-computer
      className="relative flex shrink-0 items-center overflow-hidden"
      style={{ gap: 9, padding: '8px 10px', borderRadius: 10, background: 'rgba(255,255,255,0.04)' }}
    >
      <span
        aria-hidden
        className="pointer-events-none absolute"
        style={{ right: -20, top: -10, width: 70, height: 70, borderRadius: 35, background: colour, opacity: 0.16, filter: 'blur(18px)' }}
      />
      <span className="flex shrink-0 items-center justify-center" style={{ width: 26, height: 26, borderRadius: 7, background: `${colour}26`, color: colour }}>
        <Icon size={14} />
      </span>
      <div className="flex min-w-0 flex-1 flex-col" style={{ gap: 3 }}>
        <div className="flex items-baseline justify-between">
          <span style={{ fontSize: ThemeTextSizes.md, fontWeight: 600 }}>This PC</span>
          {level && (
            <span className="flex items-center" style={{ gap: 2, color: colour }}>
              {computer.charging && <Zap size={10} fill={colour} />}
              <CountUpNumber value={computer.battery} duration={600} suffix="%" style={{ fontFamily: ThemeFonts.mono, fontSize: ThemeTextSizes.base }} />
            </span>
          )}
        </div>
        <span data-status style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t1 }}>
          {status}
        </span>
        {level && (
          <div className="overflow-hidden" style={{ height: 3, borderRadius: 2, background: 'rgba(255,255,255,0.08)' }}>
            <m.div
              initial={false}
              animate={{ width: `${Math.min(100, Math.max(0, computer.battery))}%` }}
              transition={{ type: 'spring', stiffness: 80, damping: 20 }}
              style={{ height: '100%', borderRadius: 2, background: colour, boxShadow: computer.charging ? `0 0 6px ${colour}` : 'none' }}
            />
          </div>
        )}
      </div>
    </div>
  );
}

function DeviceRow({ device }: { device: ConnectedDevice }) {
  const Icon = deviceIcon(device.device_type);
  const colour = levelColour(device.battery, device.charging);
  return (
    <li data-device={device.id} className="flex items-center" style={{ height: 32, gap: 8 }}>
      <span className="flex shrink-0 items-center justify-center" style={{ width: 22, height: 22, borderRadius: 6, background: 'rgba(255,255,255,0.06)', color: ThemeColors.t1 }}>
        <Icon size={12} />
      </span>
      <span className="min-w-0 flex-1 truncate" title={device.name} style={{ fontSize: ThemeTextSizes.sm }}>
        {device.name}
      </span>
      {device.battery_known ? (
        <span className="flex shrink-0 items-center" style={{ gap: 4 }}>
          {device.charging && <Zap size={9} color={colour} fill={colour} />}
          <span data-battery className="relative" style={{ width: 22, height: 9, borderRadius: 2.5, border: '1px solid rgba(255,255,255,0.3)', padding: 1 }}>
            <span className="block h-full" style={{ width: `${batteryFill(device.battery)}%`, borderRadius: 1, background: colour }} />
          </span>
          <span style={{ fontFamily: ThemeFonts.mono, fontSize: ThemeTextSizes.xs, color: ThemeColors.t1, minWidth: 28, textAlign: 'right' }}>
            {`${device.battery}%`}
          </span>
        </span>
      ) : (
        <span style={{ fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 }}>Connected</span>
      )}
    </li>
  );
}

/** Which edges of a scrolled list have content beyond them. */
function useScrollEdges() {
  const ref = useRef<HTMLUListElement>(null);
  const [edges, setEdges] = useState({ top: false, bottom: false });
  const measure = () => {
    const node = ref.current;
    if (!node) return;
    const top = node.scrollTop > 0;
    const bottom = node.scrollTop + node.clientHeight < node.scrollHeight - 1;
    setEdges((old) => (old.top === top && old.bottom === bottom ? old : { top, bottom }));
  };
  useEffect(measure);
  const mask = `linear-gradient(to bottom, ${edges.top ? 'transparent' : 'black'} 0, black 14px, black calc(100% - 14px), ${edges.bottom ? 'transparent' : 'black'} 100%)`;
  return { ref, onScroll: measure, style: { maskImage: mask, WebkitMaskImage: mask } };
}

export default function DevicesWidget({ list = deviceList }: { list?: DeviceList }) {
  useSyncExternalStore(list.subscribe, list.snapshot);
  const preview = useIsPreview();
  const spin = useAnimationControls();
  const scroll = useScrollEdges();

  useEffect(() => {
    void list.request();
  }, [list]);

  const refresh = () => {
    if (preview || list.requesting) return;
    void spin.start({ rotate: [0, 360], transition: { duration: 0.5, ease: 'easeInOut' } });
    void list.request();
  };

  const { computer, devices } = splitDevices(list.devices);
  const scanning = !list.attempted && list.devices.length === 0;

  return (
    <Card widget="device-battery" style={{ gap: 8 }}>
      {!preview && <LivePolls list={list} />}
      <div className="flex items-center justify-between">
        <SectionLabel>Devices</SectionLabel>
        <button type="button" title="Refresh" aria-label="Refresh" className="flex items-center border-0 bg-transparent p-0" style={{ color: ThemeColors.t2 }} onClick={refresh}>
          <m.span className="flex" animate={spin}>
            <RefreshCw size={11} />
          </m.span>
        </button>
      </div>
      {scanning ? (
        <div className="flex flex-1 items-center justify-center" style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t2 }}>
          Scanning devices…
        </div>
      ) : (
        <>
          {computer && <ComputerCard computer={computer} pluggedIn={list.pluggedIn} />}
          {devices.length === 0 ? (
            <div data-empty className="flex flex-1 flex-col items-center justify-center" style={{ gap: 3, color: ThemeColors.t2 }}>
              <Bluetooth size={14} />
              <span style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}>No devices connected</span>
              <span style={{ fontSize: ThemeTextSizes.xs }}>Pair in Bluetooth settings</span>
            </div>
          ) : (
            <ul ref={scroll.ref} onScroll={scroll.onScroll} className="m-0 min-h-0 flex-1 list-none overflow-y-auto p-0" style={scroll.style}>
              {devices.map((device) => (
                <DeviceRow key={device.id} device={device} />
              ))}
            </ul>
          )}
        </>
      )}
    </Card>
  );
}
