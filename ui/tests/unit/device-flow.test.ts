// @vitest-environment node
// The sign-in against a scripted GitHub on 127.0.0.1, over real HTTP, with the clock and the
// waits faked so that every wait is seen.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { createDeviceFlow, type DeviceTransport } from '../../src/settings/integrations/deviceFlow';

type Reply = { status?: number; body: unknown } | 'hang-up';
let script: { code: Reply[]; token: Reply[] };
let requests: { path: string; body: unknown }[];
let server: Server;
let base: string;
let onToken: () => void = () => {};

beforeAll(async () => {
  server = createServer((req, res) => {
    let raw = '';
    req.on('data', (c) => (raw += c));
    req.on('end', () => {
      const path = req.url ?? '';
      requests.push({ path, body: JSON.parse(raw || 'null') });
      const queue = path === '/login/device/code' ? script.code : script.token;
      if (path !== '/login/device/code') onToken();
      const reply = queue.shift() ?? { status: 500, body: { error: 'unscripted' } };
      if (reply === 'hang-up') return req.socket.destroy();
      res.writeHead(reply.status ?? 200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(reply.body));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

// Posts as the core does: JSON both ways, the answer's status and body handed back.
const post = async (path: string, body: unknown) => {
  const answer = await fetch(base + path, {
    method: 'POST',
    headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const text = await answer.text();
  let parsed: unknown = null;
  try {
    parsed = JSON.parse(text);
  } catch {
    // not JSON
  }
  return { status: answer.status, body: parsed };
};

let available: boolean;
const transport: DeviceTransport = {
  available: async () => available,
  requestCode: () => post('/login/device/code', { client_id: 'Iv1.test', scope: 'read:user' }),
  pollToken: (deviceCode) => post('/login/oauth/access_token', { client_id: 'Iv1.test', device_code: deviceCode }),
};

let clock: number;
let waits: number[];
let stored: string[];
let opened: string[];

function flow() {
  return createDeviceFlow({
    transport,
    store: (token) => stored.push(token),
    open: async (url) => opened.push(url),
    now: () => clock,
    sleep: async (ms) => {
      waits.push(ms);
      clock += ms;
    },
  });
}

const CODE = { device_code: 'dev-1', user_code: 'WDJB-MJHT', verification_uri: 'https://github.com/login/device', interval: 5, expires_in: 900 };
const pending = { body: { error: 'authorization_pending' } };

beforeEach(() => {
  available = true;
  requests = [];
  clock = 1_000_000;
  waits = [];
  stored = [];
  opened = [];
  onToken = () => {};
});

const tokenPolls = () => requests.filter((r) => r.path === '/login/oauth/access_token').length;

describe('the GitHub device sign-in', () => {
  it('shows the code, opens GitHub, polls while pending and stores the token', async () => {
    script = { code: [{ body: CODE }], token: [pending, pending, { body: { access_token: 'gho_x' } }] };
    const f = flow();
    const seen: string[] = [];
    f.subscribe((s) => s.polling && seen.push(s.userCode));
    await f.getState().start();
    expect(seen[0]).toBe('WDJB-MJHT');
    expect(opened).toEqual(['https://github.com/login/device']);
    expect(waits).toEqual([5000, 5000, 5000]);
    expect(stored).toEqual(['gho_x']);
    expect(f.getState()).toMatchObject({ polling: false, userCode: '', error: '' });
    expect(requests[0]!.body).toEqual({ client_id: 'Iv1.test', scope: 'read:user' });
  });

  it.each([
    ['slow_down twice waits ten seconds longer', [{ body: { error: 'slow_down' } }, { body: { error: 'slow_down' } }, { body: { access_token: 't' } }], '', [5000, 10000, 15000]],
    ['expired_token', [{ body: { error: 'expired_token' } }], 'Code expired. Try again.', [5000]],
    ['access_denied', [{ body: { error: 'access_denied' } }], 'Access denied.', [5000]],
    // Anything else is an end, not a reason to keep polling until the deadline.
    ['another error', [{ status: 400, body: { error: 'unsupported_grant_type' } }], 'GitHub returned unsupported_grant_type', [5000]],
    ['a non-JSON failure', [{ status: 502, body: 'gateway' }], 'GitHub returned 502', [5000]],
  ] as const)('%s', async (_, token, error, seenWaits) => {
    script = { code: [{ body: CODE }], token: [...token] };
    const f = flow();
    await f.getState().start();
    expect(f.getState().error).toBe(error);
    expect(f.getState().polling).toBe(false);
    expect(waits).toEqual(seenWaits);
  });

  it('gives up at the deadline', async () => {
    script = { code: [{ body: { ...CODE, expires_in: 12 } }], token: [pending, pending, pending] };
    const f = flow();
    await f.getState().start();
    expect(f.getState().error).toBe('Code expired. Try again.');
    expect(tokenPolls()).toBe(3);
  });

  it('takes the standard defaults when interval and expiry are missing, and never polls faster than 5 s', async () => {
    const { interval: _i, expires_in: _e, ...bare } = CODE;
    script = { code: [{ body: bare }], token: Array.from({ length: 200 }, () => pending) };
    const f = flow();
    await f.getState().start();
    expect(new Set(waits)).toEqual(new Set([5000]));
    expect(waits.length).toBe(180); // 900 s of 5 s waits
    expect(f.getState().error).toBe('Code expired. Try again.');

    waits = [];
    script = { code: [{ body: { ...CODE, interval: 0.01 } }], token: [{ body: { access_token: 't' } }] };
    await f.getState().start();
    expect(waits).toEqual([5000]);
  });

  it.each([
    ['a failed device request', { status: 404, body: { message: 'Not Found' } }, 'GitHub returned 404'],
    ['an error answer', { body: { error: 'device_flow_disabled' } }, 'GitHub returned device_flow_disabled'],
    ['an answer without a code', { body: { device_code: 'd', verification_uri: 'https://github.com/login/device' } }, 'GitHub returned an incomplete answer'],
  ])('%s ends at once without polling', async (_, reply, error) => {
    script = { code: [reply], token: [] };
    const f = flow();
    await f.getState().start();
    expect(f.getState()).toMatchObject({ error, polling: false, userCode: '' });
    expect(tokenPolls()).toBe(0);
    expect(opened).toEqual([]);
  });

  it('opens the verification page only when it is GitHub over https', async () => {
    for (const uri of ['http://github.com/login/device', 'https://github.com.evil.test/x', 'javascript:alert(1)', 'https://user@github.com/x']) {
      script = { code: [{ body: { ...CODE, verification_uri: uri } }], token: [{ body: { access_token: 't' } }] };
      await flow().getState().start();
    }
    expect(opened).toEqual([]);
  });

  it('says the network failed when no answer came', async () => {
    script = { code: ['hang-up'], token: [] };
    const f = flow();
    await f.getState().start();
    expect(f.getState().error).not.toBe('');
    expect(f.getState().polling).toBe(false);
  });

  it('makes no request without a client id', async () => {
    available = false;
    script = { code: [{ body: CODE }], token: [] };
    const f = flow();
    await f.getState().start();
    expect(f.getState().error).toBe("GitHub sign-in isn't available in this version yet.");
    expect(requests).toEqual([]);
  });

  it('drops a token that arrives after Cancel, and polls no more', async () => {
    script = { code: [{ body: CODE }], token: [pending, { body: { access_token: 'late' } }, pending] };
    const f = flow();
    onToken = () => {
      if (tokenPolls() === 2) f.getState().cancel();
    };
    await f.getState().start();
    expect(stored).toEqual([]);
    expect(tokenPolls()).toBe(2);
    expect(f.getState()).toMatchObject({ polling: false, userCode: '', error: '' });
  });

  it('runs one sign-in at a time: a new start ends the old one', async () => {
    script = { code: [{ body: CODE }, { body: { ...CODE, device_code: 'dev-2' } }], token: [{ body: { access_token: 'second' } }] };
    let release = () => {};
    let held = false;
    const f = createDeviceFlow({
      transport,
      store: (token) => stored.push(token),
      open: async () => {},
      now: () => clock,
      // The first flow's first wait lasts until the test lets it go.
      sleep: (ms) => {
        if (held) return Promise.resolve();
        held = true;
        return new Promise<void>((resolve) => (release = () => resolve(void waits.push(ms))));
      },
    });
    const first = f.getState().start();
    await vi.waitFor(() => expect(f.getState().polling).toBe(true));
    await f.getState().start();
    release();
    await first;
    expect(stored).toEqual(['second']);
    expect(requests.filter((r) => r.path.endsWith('access_token')).map((r) => (r.body as { device_code: string }).device_code)).toEqual(['dev-2']);
  });
});
