import { fileURLToPath } from 'node:url';

import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const page = (name: string) => fileURLToPath(new URL(name, import.meta.url));

// The pages' policy allows no inline script, and the core fills the style nonce in by this
// exact placeholder: a page that breaks either must not build. Nor may a script that is not
// ASCII (see `charset` below: what the escaping cannot reach, such as a comment kept).
function checkPages(): Plugin {
  return {
    name: 'tirvane:check-pages',
    apply: 'build',
    enforce: 'post',
    generateBundle(_, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === 'chunk' && /[^\x00-\x7f]/.test(file.code)) {
          this.error(`${file.fileName} is not ASCII`);
        }
        if (file.type !== 'asset' || !file.fileName.endsWith('.html')) continue;
        const html = String(file.source);
        if (/<script\b(?![^>]*\bsrc=)[^>]*>/i.test(html)) {
          this.error(`${file.fileName} has an inline script`);
        }
        if (!html.includes('<style nonce="__TIRVANE_STYLE_NONCE__">')) {
          this.error(`${file.fileName} lost the style nonce placeholder`);
        }
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), checkPages()],
  // A test build's pages may call loopback stand-ins of the outside services (shared/services.ts).
  define: { __TIRVANE_TEST_SERVICES__: JSON.stringify(process.env.TIRVANE_TEST_SERVICES === '1') },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Both web engines the pages run in know module preloading.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        main: page('./index.html'),
        'control-center': page('./control-center.html'),
      },
      output: {
        // No chunk groups: the bundler's own chunks follow what each page and each of its late
        // parts imports, so that the lintel starts with only what its first frame needs.
        // The web engine keeps a script's text at a byte a character only when all of it is
        // Latin-1; one dash in one string would double the half megabyte the lintel holds.
        charset: 'ascii',
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'happy-dom',
          // Local times in the tests are UTC unless a test picks a zone with clock changes.
          env: { TZ: 'UTC' },
          include: ['src/**/*.test.{ts,tsx}', 'tests/{inject,unit}/**/*.test.ts'],
        },
      },
      {
        test: {
          name: 'pages',
          environment: 'node',
          include: ['tests/pages/**/*.test.ts'],
          testTimeout: 60_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
