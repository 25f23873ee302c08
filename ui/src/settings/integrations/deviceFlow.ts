// GitHub's device sign-in (RFC 8628), one at a time for the whole page: it outlives the pane,
// and a new start ends the one before.
import { create } from 'zustand';

import { call as bridgeCall, type Call, type GithubAnswer } from '../../bridge/commands';

/** How the page reaches GitHub's two endpoints. */
export interface DeviceTransport {
  available(): Promise<boolean>;
  requestCode(): Promise<GithubAnswer>;
  pollToken(deviceCode: string): Promise<GithubAnswer>;
}

export const coreTransport = (call: Call = bridgeCall): DeviceTransport => ({
  available: () => call('github_sign_in_available'),
  requestCode: () => call('github_device_code'),
  pollToken: (deviceCode) => call('github_device_token', { deviceCode }),
});

export const GITHUB_WEB_HOST = 'github.com';
export const MIN_INTERVAL_S = 5;
export const DEFAULT_EXPIRES_S = 900;
const SLOW_DOWN_MS = 5_000;

export interface DeviceFlowState {
  userCode: string;
  verificationUri: string;
  polling: boolean;
  error: string;
}

export interface DeviceFlowDeps {
  transport: DeviceTransport;
  /** Stores the token once GitHub grants it. */
  store(token: string): void;
  open(url: string): Promise<unknown>;
  now(): number;
  sleep(ms: number): Promise<void>;
}

const idle: DeviceFlowState = { userCode: '', verificationUri: '', polling: false, error: '' };

const textOf = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : '');
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const ok = (status: number) => status >= 200 && status <= 299;

/** Opened for the user only when it is GitHub's own secure page. */
export function isGithubPage(uri: string): boolean {
  try {
    const url = new URL(uri);
    return url.protocol === 'https:' && url.hostname === GITHUB_WEB_HOST && !url.username && !url.password && !url.port;
  } catch {
    return false;
  }
}

// Ends a flow with its user text.
class Stop extends Error {}

const seconds = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : fallback);

export function createDeviceFlow(deps: DeviceFlowDeps) {
  let generation = 0;
  const store = create<DeviceFlowState & { start(): Promise<void>; cancel(): void; clear(): void }>()((set) => {
    const run = async (mine: number) => {
      const live = () => mine === generation;
      const fail = (error: string): never => {
        throw new Stop(error);
      };
      try {
        if (!(await deps.transport.available())) fail("GitHub sign-in isn't available in this version yet.");
        if (!live()) return;
        const answer = await deps.transport.requestCode();
        if (!live()) return;
        const body = isObject(answer.body) ? answer.body : {};
        if (typeof body.error === 'string') fail(`GitHub returned ${body.error}`);
        if (!ok(answer.status)) fail(`GitHub returned ${answer.status}`);
        const { user_code: userCode, verification_uri: verificationUri, device_code: deviceCode } = body;
        if (typeof userCode !== 'string' || !userCode || typeof verificationUri !== 'string' || !verificationUri || typeof deviceCode !== 'string' || !deviceCode) {
          fail('GitHub returned an incomplete answer');
        }
        let wait = Math.max(MIN_INTERVAL_S, seconds(body.interval, MIN_INTERVAL_S)) * 1000;
        const deadline = deps.now() + seconds(body.expires_in, DEFAULT_EXPIRES_S) * 1000;
        set({ userCode: userCode as string, verificationUri: verificationUri as string, polling: true });
        if (isGithubPage(verificationUri as string)) void deps.open(verificationUri as string).catch(() => {});

        while (deps.now() < deadline) {
          await deps.sleep(wait);
          if (!live()) return;
          const reply = await deps.transport.pollToken(deviceCode as string);
          // Cancelled while GitHub answered: the token is dropped.
          if (!live()) return;
          const token = isObject(reply.body) ? reply.body : {};
          if (typeof token.access_token === 'string' && token.access_token) {
            deps.store(token.access_token);
            set(idle);
            return;
          }
          const error = token.error;
          if (error === 'authorization_pending') continue;
          if (error === 'slow_down') {
            wait += SLOW_DOWN_MS;
            continue;
          }
          if (error === 'expired_token') fail('Code expired. Try again.');
          if (error === 'access_denied') fail('Access denied.');
          if (typeof error === 'string') fail(`GitHub returned ${error}`);
          fail(ok(reply.status) ? 'Auth failed' : `GitHub returned ${reply.status}`);
        }
        fail('Code expired. Try again.');
      } catch (err) {
        if (!live()) return;
        set({ ...idle, error: err instanceof Stop ? err.message : textOf(err) || 'Auth failed' });
      }
    };
    return {
      ...idle,
      start: () => {
        const mine = ++generation;
        set(idle);
        return run(mine);
      },
      cancel: () => {
        ++generation;
        set(idle);
      },
      clear: () => set({ userCode: '', error: '' }),
    };
  });
  return store;
}

export type DeviceFlowStore = ReturnType<typeof createDeviceFlow>;
