// Writes the parser's fixture feeds for the whole-program calendar check: each feed as
// "<n>.ics" and one line per feed in "fixtures.tsv" with the clock it is read at (Unix seconds),
// its file, the last start both its own window and the page's hold, its expected starts there
// (space-separated local ISO times) and its name. The expected times are of this process's zone,
// so it runs under the program's TZ.
// Usage: node tests/e2e/ics_fixtures.mjs <output dir>
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// The lintel reads its feeds over this many days after today.
const PAGE_DAYS = 120;

const ui = resolve(dirname(fileURLToPath(import.meta.url)), '../../ui');
const out = resolve(process.argv[2] ?? '.');
const vite = await import(pathToFileURL(createRequire(join(ui, 'package.json')).resolve('vite')).href);
const load = (path) =>
  vite.runnerImport(join(ui, path), { configFile: false, root: ui, logLevel: 'error' }).then((r) => r.module);
const { ics, MARCH, recurrences } = await load('src/calendar/icsFixtures.ts');
const { localIso } = await load('src/calendar/civil.ts');

mkdirSync(out, { recursive: true });
const rows = recurrences.map(({ name, feed, now = MARCH, days = PAGE_DAYS, starts }, i) => {
  const file = `${String(i + 1).padStart(2, '0')}.ics`;
  writeFileSync(join(out, file), ics(...feed));
  // Both windows begin at midnight yesterday; the shorter one ends first.
  const last = localIso(new Date(now.getFullYear(), now.getMonth(), now.getDate() + Math.min(days, PAGE_DAYS)).getTime());
  const expected = starts().filter((start) => start <= last);
  return [Math.floor(now.getTime() / 1000), file, last, expected.join(' '), name].join('\t');
});
writeFileSync(join(out, 'fixtures.tsv'), rows.join('\n') + '\n');
