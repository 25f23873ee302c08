// The pill's one-word label, and the shortening of paths in its top line.

const has = (text: string, words: string) => new RegExp(`\\b(?:${words})\\b`).test(text);

function bashLabel(line: string): string {
  const cmd = line.replace(/^[$\s]+/, '').toLowerCase();
  if (has(cmd, 'test|jest|vitest|pytest|mocha|playwright') || /\bcargo\s+(?:nextest|test)\b/.test(cmd)) {
    return 'Testing';
  }
  if (has(cmd, 'build|compile|tsc|bundle|webpack') || cmd.includes('vite build') || /\bcargo\s+(?:check|build|clippy)\b/.test(cmd)) {
    return 'Building';
  }
  const installs = has(cmd, 'install|add|ci') || cmd.includes('pip install') || /\bcargo\s+add\b/.test(cmd);
  if (installs && has(cmd, 'npm|pnpm|yarn|bun|pip|cargo')) return 'Installing';
  if (/\bgit\s+(?:commit|push|merge|rebase|tag)\b/.test(cmd)) return 'Committing';
  return 'Executing';
}

const CODE_FILE =
  /\.(?:ts|tsx|js|jsx|mjs|cjs|rs|py|go|java|kt|swift|c|cc|cpp|h|hpp|cs|rb|php|vue|svelte|css|scss|html|sql|sh|ps1|toml|yml|yaml|json)\b/i;

const FIXED: Partial<Record<string, string>> = {
  reasoning: 'Reasoning',
  agent: 'Delegating',
  compact: 'Compacting',
  error: 'Tool failed',
  idle: 'Your turn',
  done: 'Done',
  permission: 'Needs approval',
};

export const THINKING_WORDS = ['Thinking', 'Analyzing', 'Planning'] as const;
export const THINKING_STEP_MS = 2400;

/** `step` counts the 2.4 s steps a "thinking" state has lasted. */
export function labelFor(state: string, contextLine: string, step = 0): string {
  const line = contextLine.trim();
  switch (state) {
    case 'bash':
      return bashLabel(line);
    case 'read':
      return line.startsWith('Reading tasks') ? 'Reviewing' : CODE_FILE.test(line) ? 'Parsing code' : 'Reading';
    case 'write':
      return line.startsWith('Updating tasks') ? 'Planning' : line.startsWith('Writing ') ? 'Writing' : 'Editing code';
    case 'scan':
      return line.startsWith('Finding ') ? 'Finding files' : line.startsWith('Listing ') ? 'Exploring' : 'Scanning';
    case 'web':
      return line.startsWith('Searching web') ? 'Searching' : 'Browsing';
    case 'thinking':
      return THINKING_WORDS[step % THINKING_WORDS.length]!;
    default:
      return Object.hasOwn(FIXED, state) ? FIXED[state]! : state;
  }
}

// A name: anything but white space and the characters no file name holds.
const NAME = String.raw`[^\s\\/:*?"<>|]`;
// A bare first segment stops at "=", so that "OUT=build/out" keeps its "OUT=".
const BARE = String.raw`[^\s\\/:*?"<>|=]`;
// A path starts a word (text start, white space, a quote or "="), so that the tail of a word,
// a format such as "+%d/%m" or a link's "//host/a" is never taken for one. Its first segment
// may stand bare ("src/main.rs") when it starts as file names do. Backslashes separate only
// after a drive: elsewhere they are a pattern's escapes ("parseDate\(" in a search).
const PATH = new RegExp(
  String.raw`(^|[\s"'=])([A-Za-z]:\\${NAME}*(?:[\\/]${NAME}*)*|(?:[\w.~-]${BARE}*)?(?:\/${NAME}*)+)(?=[\s"']|$)`,
  'g',
);

/** Every path in the text replaced by its last segment; a word holding "://" stays whole. */
export function shortenPaths(text: string): string {
  return text.replace(PATH, (run, lead: string, path: string, offset: number) => {
    const start = offset + lead.length;
    const wordStart = text.slice(0, start).search(/\S*$/);
    const wordEnd = start + path.length + (text.slice(start + path.length).match(/^\S*/)?.[0].length ?? 0);
    if (text.slice(wordStart, wordEnd).includes('://')) return run;
    const last = path.split(/[\\/]/).filter((s) => s !== '').pop();
    if (last === undefined || last === path) return run;
    return lead + (/^[A-Za-z]:$/.test(last) ? path : last);
  });
}

/** What the pill writes: its label and its top line, empty while that line is not shown. */
export function pillTexts(state: string, contextLine: string, detailText: string, step = 0): { label: string; top: string } {
  const top = shortenPaths(detailText ? `${contextLine}  ${detailText}` : contextLine);
  return { label: labelFor(state, contextLine, step), top: state !== 'done' && top.trim() !== '' ? top : '' };
}
