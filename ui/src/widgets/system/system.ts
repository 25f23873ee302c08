// How the system card reads a SystemStats record.
import type { SystemStats } from '../../bridge';

export const ZERO_STATS: SystemStats = {
  cpu_percent: 0,
  ram_percent: 0,
  ram_used_gb: 0,
  ram_total_gb: 0,
  gpu_percent: null,
  net_download_mbps: 0,
  net_upload_mbps: 0,
};

export type Load = 'normal' | 'high' | 'critical';

/** The processor's level decides by its rounded figure, so 84.5 already counts as 85. */
export function cpuLoad(cpuPercent: number): { level: number; load: Load; colour: string } {
  const level = Math.round(cpuPercent);
  if (level >= 85) return { level, load: 'critical', colour: '#FF3B30' };
  if (level >= 60) return { level, load: 'high', colour: '#FF9500' };
  return { level, load: 'normal', colour: '#30D158' };
}

/** A rate in megabits per second: "13M" from 1 up, else kilobits, "400K". */
export function netText(mbps: number): string {
  return mbps >= 1 ? `${Math.round(mbps)}M` : `${Math.round(mbps * 1000)}K`;
}

/** A bar's fill in percent of its width, from the unrounded value. */
export const barShare = (value: number, max = 100) => Math.min(100, Math.max(0, (value / max) * 100));
