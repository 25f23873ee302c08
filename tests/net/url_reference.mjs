// Reads JSON lines {"input": ..., "base": ...} and writes, for each, how the WHATWG URL of
// this Node.js reads it: {"href", "host"} or {"error": true}.
import { createInterface } from 'node:readline';

for await (const line of createInterface({ input: process.stdin })) {
  if (!line) continue;
  const { input, base } = JSON.parse(line);
  let out;
  try {
    const url = base === undefined ? new URL(input) : new URL(input, base);
    out = { href: url.href, host: url.hostname };
  } catch {
    out = { error: true };
  }
  process.stdout.write(JSON.stringify(out) + '\n');
}
