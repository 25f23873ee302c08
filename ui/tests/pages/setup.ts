// What the page tests stand on: the core's page server, Debian's Chromium and the fake bridge.
import { spawn } from 'node:child_process';
import { accessSync, constants, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { chromium, type Browser, type Page } from 'playwright-core';
import { build } from 'vite';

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

/** The fake bridge as one plain script, for the browser to run before each page. */
export async function fakeBridgeScript(): Promise<string> {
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

interface Fake {
  calls: { cmd: string; args: unknown }[];
  emit(event: string, payload?: unknown): void;
}

/** The lintel page in a 820 × 300 window, its fake bridge readable and its complaints collected. */
export interface LintelPage {
  page: Page;
  /** Policy refusals, console errors and page errors, in order. */
  problems: string[];
  /** The arguments of every call of `cmd` so far. */
  argsOf(cmd: string): Promise<unknown[]>;
  emit(event: string, payload?: unknown): Promise<void>;
  /** Waits until the shape rests in `state` at w × h; the springs end exactly there. */
  settled(state: string, w: number, h: number): Promise<void>;
}

/**
 * A tab for the lintel page behind the fake bridge; the caller goes to the page, once it has set
 * any routes. `prepare` runs in the page before its own code, with the fake at
 * `window.__TIRVANE_FAKE__`, to script its answers and seed web storage; it is given `arg`.
 */
export async function openLintelPage<A>(browser: Browser, prepare: (arg: A) => void, arg?: A): Promise<LintelPage> {
  const fakeBridge = await fakeBridgeScript();
  const context = await browser.newContext({ viewport: { width: 820, height: 300 } });
  const page = await context.newPage();
  const problems: string[] = [];
  await page.exposeFunction('__reportViolation', (text: string) => problems.push(`policy: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      const report = (window as unknown as { __reportViolation(t: string): void }).__reportViolation;
      report(`${e.effectiveDirective} refused ${e.blockedURI || 'inline code'}`);
    });
  });
  await page.addInitScript({ content: fakeBridge });
  await page.addInitScript(prepare as (arg: unknown) => void, arg);
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  return {
    page,
    problems,
    argsOf: (cmd) =>
      page.evaluate((cmd) => {
        const { calls } = (window as unknown as { __TIRVANE_FAKE__: Fake }).__TIRVANE_FAKE__;
        return calls.filter((c) => c.cmd === cmd).map((c) => c.args);
      }, cmd),
    emit: (event, payload) =>
      page.evaluate(
        ([event, payload]) => (window as unknown as { __TIRVANE_FAKE__: Fake }).__TIRVANE_FAKE__.emit(event, payload),
        [event, payload] as const,
      ),
    settled: async (state, w, h) => {
      await page.waitForFunction(
        ([state, w, h]) => {
          const shape = document.querySelector<HTMLElement>('[data-shape]');
          if (!shape || shape.dataset.state !== state) return false;
          const box = shape.getBoundingClientRect();
          return Math.abs(box.width - Number(w)) < 0.5 && Math.abs(box.height - Number(h)) < 0.5;
        },
        [state, w, h] as const,
        { timeout: 10_000 },
      );
    },
  };
}
