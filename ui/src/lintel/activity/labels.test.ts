import { describe, expect, it } from 'vitest';

import { labelFor, shortenPaths } from './labels';

describe('labelFor', () => {
  it.each([
    ['bash', '$ npm install x', 'Installing'],
    ['bash', '$ npm run build', 'Building'],
    ['bash', '$ ls -la', 'Executing'],
    ['bash', '$ git commit -m "add test"', 'Testing'],
    ['bash', '$ cargo clippy', 'Building'],
    ['bash', '$ cargo  nextest run', 'Testing'],
    ['bash', '$ git add .', 'Executing'],
    ['bash', '$ pip install requests', 'Installing'],
    ['bash', '$ git push origin main', 'Committing'],
    ['bash', '$ cat latest.log', 'Executing'],
    ['read', 'Reading app.tsx', 'Parsing code'],
    ['read', 'Reading notes.md', 'Reading'],
    ['read', 'Reading config.json', 'Parsing code'],
    ['read', 'Reading data.jsonl', 'Reading'],
    ['read', 'Reading MAIN.RS', 'Parsing code'],
    ['read', 'Reading tasks', 'Reviewing'],
    ['write', 'Updating tasks', 'Planning'],
    ['write', 'Writing a.ts', 'Writing'],
    ['write', 'Editing 2 files', 'Editing code'],
    ['scan', 'Finding **/*.ts', 'Finding files'],
    ['scan', 'Listing src', 'Exploring'],
    ['scan', 'Searching · foo', 'Scanning'],
    ['web', 'Searching web · zustand', 'Searching'],
    ['web', 'Fetching example.org', 'Browsing'],
    ['permission', 'Bash needs permission', 'Needs approval'],
    ['idle', 'Waiting for your reply', 'Your turn'],
    ['error', 'Bash failed', 'Tool failed'],
    ['agent', 'Explore agent', 'Delegating'],
    ['compact', 'Context is full', 'Compacting'],
    ['reasoning', 'Reading your prompt', 'Reasoning'],
    ['done', 'Done', 'Done'],
    ['sleeping', '', 'sleeping'],
    ['constructor', '', 'constructor'],
  ])('%s "%s" is %s', (state, line, label) => {
    expect(labelFor(state, line)).toBe(label);
  });

  it('cycles the thinking words by step', () => {
    expect([0, 1, 2, 3].map((step) => labelFor('thinking', '', step))).toEqual(['Thinking', 'Analyzing', 'Planning', 'Thinking']);
  });
});

describe('shortenPaths', () => {
  it.each([
    ['$ cat C:\\Users\\me\\file.txt', '$ cat file.txt'],
    ['C:\\Users\\me\\file.txt', 'file.txt'],
    ['C:\\file.txt', 'file.txt'],
    ['Reading /home/me/src/app.tsx', 'Reading app.tsx'],
    ['src/main.rs', 'main.rs'],
    ['Listing src/lib/', 'Listing lib'],
    ['a//b', 'b'],
    ['$ vim "/etc/hosts"', '$ vim "hosts"'],
    ['$ make OUT=build/out/bin', '$ make OUT=bin'],
    // The tail of a word, a format, a link and a ratio are no paths.
    ['$ npm run build -- --outDir dist/out', '$ npm run build -- --outDir out'],
    ['$ date +%d/%m', '$ date +%d/%m'],
    ['$ curl https://host/a/b', '$ curl https://host/a/b'],
    ['$ git clone git@host:me/repo', '$ git clone git@host:me/repo'],
    ['x/y: no', 'x/y: no'],
    // Backslashes outside a drive path are a search pattern's escapes.
    ['Searching · parseDate\\(', 'Searching · parseDate\\('],
    ['Searching · fn\\s+main', 'Searching · fn\\s+main'],
    ['Searching · \\.then\\(', 'Searching · \\.then\\('],
    ['a / b', 'a / b'],
    ['Done', 'Done'],
  ])('%s', (text, shortened) => {
    expect(shortenPaths(text)).toBe(shortened);
  });
});
