// The page's last device list, and the one request for a new one that every caller shares.
import { call as coreCall, type Call, type ConnectedDevice } from '../../bridge';

export class DeviceList {
  devices: readonly ConnectedDevice[] = [];
  /** The computer runs on mains power; null until the core first said. */
  pluggedIn: boolean | null = null;
  /** A request has ended, answered or not. */
  attempted = false;
  private inFlight: Promise<readonly ConnectedDevice[]> | null = null;
  private readonly listeners = new Set<() => void>();
  private version = 0;

  constructor(private readonly call: Call = coreCall) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  snapshot = () => this.version;

  get requesting(): boolean {
    return this.inFlight !== null;
  }

  /** A new list; while one is asked for, that same request. A failure keeps the last list. */
  request(): Promise<readonly ConnectedDevice[]> {
    if (this.inFlight) return this.inFlight;
    // The mains state tells a plugged-in computer that is not charging from one on battery.
    const power = this.call('get_battery_info').then(
      (info) => (this.pluggedIn = info.is_plugged_in === true),
      () => {},
    );
    const devices = this.call('get_connected_devices').then(
      (list) => {
        if (Array.isArray(list)) this.devices = list;
      },
      () => {},
    );
    this.inFlight = Promise.all([devices, power]).then(() => {
      this.inFlight = null;
      this.attempted = true;
      this.notify();
      return this.devices;
    });
    this.notify();
    return this.inFlight;
  }

  private notify() {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

export const deviceList = new DeviceList();
