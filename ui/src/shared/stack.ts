// Where a log record comes from, read off a stack in either engine's format.

export interface StackFrame {
  fn: string;
  file: string;
  line: number;
  col: number;
}

// JavaScriptCore: "fn@file:line:col" (or "file:line:col"); V8: "    at fn (file:line:col)" or
// "    at file:line:col".
const JSC = /^(?:(.*?)@)?(.+):(\d+):(\d+)$/;
const V8 = /^\s*at (?:(.+?) \((.+):(\d+):(\d+)\)|(.+):(\d+):(\d+))$/;

export function parseFrame(line: string): StackFrame | null {
  const v8 = V8.exec(line);
  if (v8) {
    const [, fn, file, l, c, bareFile, bareL, bareC] = v8;
    return {
      fn: fn || '<anonymous>',
      file: (file ?? bareFile)!,
      line: Number(l ?? bareL),
      col: Number(c ?? bareC),
    };
  }
  const jsc = JSC.exec(line.trim());
  if (jsc) {
    const [, fn, file, l, c] = jsc;
    return { fn: fn || '<anonymous>', file: file!, line: Number(l), col: Number(c) };
  }
  return null;
}

export const formatFrame = (f: StackFrame) => `${f.fn}@${f.file}:${f.line}:${f.col}`;

/** The frames of `stack` that are code, skipping the first `skip` of them. */
export function callerLocation(stack: string | undefined, skip: number): string | undefined {
  const frames = (stack ?? '').split('\n').map(parseFrame).filter((f) => f !== null);
  const frame = frames[skip];
  return frame ? formatFrame(frame) : undefined;
}
