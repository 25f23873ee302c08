// What the page tests stand on: the core's page server, Debian's Chromium and the fake bridge.
import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { chromium, type Browser } from 'playwright-core';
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

export function launchChromium(): Promise<Browser> {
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
