// Which camera to open, and the camera preview's start and stop.

export interface Camera {
  deviceId: string;
  label: string;
}

/** Virtual and add-on cameras, preferred over a built-in one. */
export const VIRTUAL_KEYWORDS = ['obs', 'manycam', 'epoccam', 'ndi', 'virtual', 'xsplit', 'snap camera', 'dxtory', 'iriun', 'camo', 'elgato', 'reincubate'];

// Whole words only: "obs" must not pick "Jobs Cam", nor "camo" a "Camouflage" label.
const KEYWORD = new RegExp(`(?:^|[^a-z0-9])(?:${VIRTUAL_KEYWORDS.join('|')})(?:$|[^a-z0-9])`);

export const isVirtualCamera = (label: string) => KEYWORD.test(label.toLowerCase());

/**
 * The camera to ask for, or null for the user-facing default. A camera listed without an id
 * (before access was granted) cannot be asked for by id, so it counts as no choice.
 */
export function chooseCamera(cameras: Camera[], saved: string, given?: string): string | null {
  if (given) return given;
  const usable = cameras.filter((c) => c.deviceId !== '');
  if (saved && usable.some((c) => c.deviceId === saved)) return saved;
  return usable.find((c) => isVirtualCamera(c.label))?.deviceId ?? usable[0]?.deviceId ?? null;
}

export function videoConstraints(deviceId: string | null): MediaStreamConstraints {
  const size = { width: { ideal: 640 }, height: { ideal: 480 } };
  return { audio: false, video: deviceId ? { deviceId: { exact: deviceId }, ...size } : { facingMode: 'user', ...size } };
}

/** The camera after `current` in list order, wrapping; the first when `current` is not listed. */
export function nextCamera(cameras: Camera[], current: string): string | null {
  if (cameras.length === 0) return null;
  const at = cameras.findIndex((c) => c.deviceId === current);
  return cameras[(at + 1) % cameras.length]!.deviceId;
}

export async function listCameras(media: MediaDevices): Promise<Camera[]> {
  try {
    const devices = await media.enumerateDevices();
    return devices.filter((d) => d.kind === 'videoinput').map((d) => ({ deviceId: d.deviceId, label: d.label }));
  } catch {
    return [];
  }
}

export type CameraStatus = 'idle' | 'requesting' | 'active' | 'denied' | 'error';
