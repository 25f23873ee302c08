import { describe, expect, it } from 'vitest';

import type { Call } from '../../bridge/commands';
import { createClipboardWatcher } from './watcher';

// A clipboard as the core reports it, whose answers the test changes between rounds.
function scripted() {
  const state = {
    sequence: 1 as number | Error,
    text: 'hello' as string | Error,
    image: new Error('no image') as { hash: string; dataUrl: string } | Error,
  };
  const calls: string[] = [];
  const call = (async (cmd: string) => {
    calls.push(cmd);
    const value = cmd === 'get_clipboard_sequence' ? state.sequence : cmd === 'get_clipboard_text' ? state.text : state.image;
    if (value instanceof Error) throw value.message;
    return value;
  }) as unknown as Call;
  const added: string[] = [];
  const sink = () => ({ addItem: (t: string) => added.push(`text:${t}`), addImageItem: (u: string) => added.push(`image:${u}`) });
  return { state, calls, added, round: createClipboardWatcher(call, sink) };
}

describe('the clipboard watcher', () => {
  it('reads only when the counter moved', async () => {
    const w = scripted();
    await w.round();
    expect(w.added).toEqual(['text:hello']);
    w.calls.length = 0;
    await w.round();
    expect(w.calls).toEqual(['get_clipboard_sequence']);
    w.state.sequence = new Error('gone');
    await w.round();
    expect(w.calls).toEqual(['get_clipboard_sequence', 'get_clipboard_sequence']);
  });

  it('forgets the counter when nothing could be read, so the next round reads again', async () => {
    const w = scripted();
    w.state.text = new Error('marked secret');
    await w.round();
    w.calls.length = 0;
    await w.round();
    // Sure to read, it asks for the number and both contents at once.
    expect(w.calls.toSorted()).toEqual(['get_clipboard_image', 'get_clipboard_sequence', 'get_clipboard_text']);
    expect(w.added).toEqual([]);
  });

  it('adds text and picture of one copy, the picture last, each when new to the watcher', async () => {
    const w = scripted();
    w.state.image = { hash: 'h1', dataUrl: 'data:1' };
    await w.round();
    expect(w.added).toEqual(['text:hello', 'image:data:1']);
    // The picture made the watcher forget the text: the same text alone is offered again.
    w.state.sequence = 2;
    w.state.image = new Error('no image');
    await w.round();
    expect(w.added).toEqual(['text:hello', 'image:data:1', 'text:hello']);
    // The same text once more is not.
    w.state.sequence = 3;
    await w.round();
    expect(w.added).toHaveLength(3);
    // The text made it forget the picture.
    w.state.sequence = 4;
    w.state.text = new Error('no text');
    w.state.image = { hash: 'h1', dataUrl: 'data:1' };
    await w.round();
    expect(w.added.at(-1)).toBe('image:data:1');
    w.state.sequence = 5;
    w.state.text = '';
    w.state.image = { hash: '', dataUrl: 'data:2' };
    await w.round();
    expect(w.added).toHaveLength(4);  // an empty text or hash is never added
  });

  it('lets an overlapping round stop at the counter', async () => {
    const w = scripted();
    await Promise.all([w.round(), w.round()]);
    expect(w.added).toEqual(['text:hello']);
    expect(w.calls.filter((c) => c === 'get_clipboard_text')).toHaveLength(1);
  });
});
