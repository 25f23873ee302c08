// What the page tests stand on: the core's page server, Debian's Chromium and the fake bridge.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = resolve(here, '../..');

const executable = (path: string) => {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
};

export interface PageServer {
  url: string;
  stop(): void;
}

/** Starts serve_pages and waits for the address it prints first. */
export async function startPageServer(timeoutMs = 15_000): Promise<PageServer> {
  const configured = process.env.TIRVANE_SERVE_PAGES ?? '../build/default/tests/serve_pages';
  const path = resolve(uiDir, configured);
  if (!executable(path)) {
    throw new Error(`no page server at ${path}: build the core, or set TIRVANE_SERVE_PAGES`);
  }
  const child = spawn(path, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const stop = () => {
    if (child.exitCode === null) child.kill();
  };
  const lines = createInterface({ input: child.stdout });
  try {
    const url = await new Promise<string>((resolveUrl, reject) => {
      const timer = setTimeout(() => {
        reject(new Error(`${path} printed no address in ${timeoutMs} ms`));
      }, timeoutMs);
      lines.once('line', (line) => {
        clearTimeout(timer);
        const address = line.trim();
        if (/^http:\/\/127\.0\.0\.1:\d+$/.test(address)) resolveUrl(address);
        else reject(new Error(`${path} printed ${JSON.stringify(line)}, not its address`));
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`${path} exited with ${code} before printing its address`));
      });
      child.once('error', (err) => {
        clearTimeout(timer);
        reject(err);
      });
    });
    // Keep reading, so that later output never blocks the server on a full pipe.
    lines.on('line', () => {});
    return { url, stop };
  } catch (err) {
    stop();
    throw err;
  }
}

function findChromium(): string {
  const configured = process.env.TIRVANE_CHROMIUM;
  if (configured) return configured;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (dir && executable(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error('no chromium on PATH: install it, or set TIRVANE_CHROMIUM');
}

/** `extraArgs`: more switches, such as the fake camera's. */
export function launchChromium(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium's sandbox refuses to start as root.
    chromiumSandbox: process.getuid?.() !== 0,
    timeout: 30_000,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extraArgs,
    ],
  });
}

async function buildFakeBridge(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: uiDir,
    build: {
      write: false,
      minify: false,
      lib: { entry: join(here, 'fake-init.ts'), formats: ['iife'], name: 'tirvaneFake' },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const output of outputs) {
    if ('output' in output) {
      const chunk = output.output.find((file) => file.type === 'chunk');
      if (chunk && chunk.type === 'chunk') return chunk.code;
    }
  }
  throw new Error('the fake bridge did not build');
}

let fakeBridge: Promise<string> | undefined;

/** The fake bridge as one plain script, for the browser to run before each page; built once. */
export function fakeBridgeScript(): Promise<string> {
  fakeBridge ??= buildFakeBridge();
  return fakeBridge;
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.svg': 'image/svg+xml',
};

/**
 * A test page of our own (a file of harness/) built and served with the policy the program gives
 * its pages, nonce and all, as `pages` serves it.
 */
export async function startHarness(name: string, pages: PageServer): Promise<PageServer> {
  const served = await fetch(`${pages.url}/index.html`);
  const policy = served.headers.get('content-security-policy') ?? '';
  const nonce = /'nonce-([^']+)'/.exec(policy)?.[1] ?? '';
  const outDir = await mkdtemp(join(tmpdir(), 'tirvane-harness-'));
  await build({
    configFile: false,
    logLevel: 'silent',
    root: join(here, 'harness'),
    publicDir: join(uiDir, 'public'),
    plugins: [react(), tailwindcss()],
    build: { outDir, emptyOutDir: true, modulePreload: { polyfill: false }, rolldownOptions: { input: join(here, 'harness', `${name}.html`) } },
  });
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = join(outDir, path === '/' ? `${name}.html` : path);
    if (!file.startsWith(outDir)) return void res.writeHead(404).end();
    let body: Buffer;
    try {
      body = readFileSync(file);
    } catch {
      return void res.writeHead(404).end();
    }
    const type = TYPES[file.slice(file.lastIndexOf('.'))] ?? 'application/octet-stream';
    if (type.startsWith('text/html')) body = Buffer.from(body.toString().replaceAll('__TIRVANE_STYLE_NONCE__', nonce));
    res.writeHead(200, { 'Content-Type': type, 'Content-Security-Policy': policy }).end(body);
  });
  await new Promise<void>((resolveListen) => server.listen(0, '127.0.0.1', resolveListen));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    stop: () => {
      server.close();
      void rm(outDir, { recursive: true, force: true });
    },
  };
}

/** Where a file's screenshots go: test-results/ or a folder in it, made if missing. */
export function screenshots(folder = ''): string {
  const dir = resolve(uiDir, 'test-results', folder);
  mkdirSync(dir, { recursive: true });
  return dir;
}

/** What a test file's pages stand on, from its first `beforeAll` to its last `afterAll`. */
export interface Rig {
  /** The core's page server. */
  server: PageServer;
  /** The first of `browsers`. */
  browser: Browser;
  browsers: Browser[];
  /** The harness page asked for, under the page server's policy. */
  harness: PageServer;
}

/**
 * Starts the page server and, for each list of switches in `browsers`, a Chromium, before the
 * file's tests (before the file's own `beforeAll`), and stops them after them.
 */
export function usePages({ browsers = [[]], harness }: { browsers?: string[][]; harness?: string } = {}): Rig {
  const rig = { browsers: [] } as unknown as Rig;
  beforeAll(async () => {
    // Each is kept as soon as it is up, so that afterAll stops it even when another failed.
    await Promise.all([
      startPageServer().then((started) => (rig.server = started)),
      ...browsers.map((args, i) => launchChromium(args).then((launched) => (rig.browsers[i] = launched))),
      fakeBridgeScript(),
    ]);
    rig.browser = rig.browsers[0]!;
    if (harness) rig.harness = await startHarness(harness, rig.server);
  });
  afterAll(async () => {
    await Promise.all(rig.browsers.map((browser) => browser?.close()));
    rig.harness?.stop();
    rig.server?.stop();
  });
  return rig;
}

/** Each problem fails the test during which it arose. */
export function failOnProblems(problems: () => string[]): void {
  afterEach(() => {
    expect(problems().splice(0)).toEqual([]);
  });
}

/** Console errors and uncaught errors of `page`, into `problems`. */
export function collectErrors(page: Page, problems: string[]): void {
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
}

type Scriptable = Pick<BrowserContext, 'addInitScript' | 'exposeFunction'>;

/** What the policy refuses in the pages of `target` (a page, or a context's every page), into `problems`. */
export async function reportRefusals(target: Scriptable, problems: string[]): Promise<void> {
  await target.exposeFunction('__reportViolation', (text: string) => problems.push(`policy: ${text}`));
  await target.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      const report = (window as unknown as { __reportViolation(t: string): void }).__reportViolation;
      report(`${e.effectiveDirective} refused ${e.blockedURI || 'inline code'}`);
    });
  });
}

/**
 * The fake bridge in place of the core's in the pages of `target`; `prepare` then runs in each
 * page before its own code, given `arg`, to script the fake's answers and seed web storage.
 */
export async function addFakeBridge<A>(target: Scriptable, prepare?: (arg: A) => void, arg?: A): Promise<void> {
  await target.addInitScript({ content: await fakeBridgeScript() });
  if (prepare) await target.addInitScript(prepare as (arg: unknown) => void, arg);
}

// What the lintel page asks of the core whatever it shows, on a machine where nothing plays; a
// test's own answers come after.
function lintelAnswers() {
  const fake = window.__TIRVANE_FAKE__;
  for (const cmd of ['resize_window', 'set_hit_rect', 'open_control_center', 'plugin:log|log', 'set_hotkey_enabled',
    'set_usage_meter_hotkey_enabled', 'start_dragging', 'set_claude_hooks', 'set_claude_statusline']) {
    fake.reply(cmd, null);
  }
  fake.reply('get_audio_info', { volume: 0.4, muted: false, output_device: 'Speakers', input_device: 'None' });
  fake.fail('get_brightness', 'no brightness support');
  fake.reply('get_media_info', { title: '', artist: '', album: '', album_art_base64: null, is_playing: false, position_ms: 0,
    duration_ms: 0, source_app: '', is_shuffled: false, repeat_mode: 'none' });
}

/** The lintel page in a window 820 px wide, its fake bridge readable and its complaints collected. */
export interface LintelPage {
  page: Page;
  /** Policy refusals, console errors and page errors, in order. */
  problems: string[];
  /** Goes to the lintel page of `server`, which must serve it. */
  load(server: PageServer): Promise<void>;
  /** The arguments of every call of `cmd` so far. */
  argsOf(cmd: string): Promise<unknown[]>;
  /** The arguments of the last call of `cmd`; null before the first. */
  lastArgs(cmd: string): Promise<unknown>;
  emit(event: string, payload?: unknown): Promise<void>;
  /** Waits until the shape rests in `state` at w × h; the springs end exactly there. */
  settled(state: string, w: number, h: number): Promise<void>;
}

export interface LintelOptions<A> {
  /** The window's height; 300 unless given. */
  height?: number;
  /** Runs as `addFakeBridge`'s does, after the answers every lintel page needs. */
  prepare?: (arg: A) => void;
  arg?: A;
}

/** A tab for the lintel page behind the fake bridge; the caller loads the page, once it has set any routes. */
export async function openLintelPage<A>(browser: Browser, { height = 300, prepare, arg }: LintelOptions<A> = {}): Promise<LintelPage> {
  const context = await browser.newContext({ viewport: { width: 820, height } });
  const page = await context.newPage();
  const problems: string[] = [];
  await reportRefusals(page, problems);
  await addFakeBridge(page, lintelAnswers);
  if (prepare) await page.addInitScript(prepare as (arg: unknown) => void, arg);
  collectErrors(page, problems);
  let settles = 0;
  return {
    page,
    problems,
    load: async (server) => {
      const response = await page.goto(`${server.url}/index.html`, { waitUntil: 'load' });
      expect(response?.status()).toBe(200);
      // The background tasks start after the first frame: a test's first event must find them.
      await page.waitForFunction(() => window.__TIRVANE_FAKE__.listenerCount('alert-preview') > 0, null, {
        timeout: 10_000,
      });
    },
    argsOf: (cmd) => page.evaluate((cmd) => window.__TIRVANE_FAKE__.argsOf(cmd), cmd),
    lastArgs: (cmd) => page.evaluate((cmd) => window.__TIRVANE_FAKE__.argsOf(cmd).at(-1) ?? null, cmd),
    emit: (event, payload) =>
      page.evaluate(([event, payload]) => window.__TIRVANE_FAKE__.emit(event, payload), [event, payload] as const),
    // A spring passes its target on the way to overshooting it: the size must hold for a while.
    settled: async (state, w, h) => {
      const key = `settled-${++settles}`;
      await page.waitForFunction(
        ([state, w, h, key]) => {
          const since = window as unknown as Record<string, number | undefined>;
          const shape = document.querySelector<HTMLElement>('[data-shape]');
          const box = shape?.dataset.state === state ? shape.getBoundingClientRect() : undefined;
          if (!box || Math.abs(box.width - Number(w)) >= 0.5 || Math.abs(box.height - Number(h)) >= 0.5) {
            since[key] = undefined;
            return false;
          }
          since[key] ??= performance.now();
          return performance.now() - since[key] >= 150;
        },
        [state, w, h, key] as const,
        { timeout: 10_000 },
      );
    },
  };
}

/** The lintel page in `rig`'s browser, loaded from its page server. */
export async function loadLintelPage<A>(rig: Rig, options?: LintelOptions<A>): Promise<LintelPage> {
  const lintel = await openLintelPage(rig.browser, options);
  await lintel.load(rig.server);
  return lintel;
}
