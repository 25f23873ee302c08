import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { mount, settle, unmountAll } from '../testing';
import { deferred } from './deferred';
import { PageLogger } from './logger';

function Greeting({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

function gate<T>() {
  let open!: (value: T) => void;
  const promise = new Promise<T>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

describe('a deferred component', () => {
  afterEach(async () => {
    await unmountAll();
    vi.restoreAllMocks();
  });

  it('draws nothing until its code is in, then itself with its properties, fetching once', async () => {
    const code = gate<typeof Greeting>();
    const importer = vi.fn(() => code.promise);
    const Later = deferred('Greeting', importer);
    const first = await mount(<Later name="Ada" />);
    const second = await mount(<Later name="Bo" />);
    expect(first.host.innerHTML).toBe('');
    expect(importer).toHaveBeenCalledTimes(1);

    await settle(() => code.open(Greeting));
    expect(first.text('p')).toBe('Hello Ada');
    expect(second.text('p')).toBe('Hello Bo');
  });

  it('draws in its very first render once fetched ahead', async () => {
    const importer = vi.fn(async () => Greeting);
    const Later = deferred('Greeting', importer);
    expect(renderToStaticMarkup(<Later name="Ada" />)).toBe('');

    await Later.load();
    await Later.load();
    expect(importer).toHaveBeenCalledTimes(1);
    // No effects run here: the first render has it.
    expect(renderToStaticMarkup(<Later name="Ada" />)).toBe('<p>Hello Ada</p>');
  });

  it('logs a failed fetch, draws nothing, and tries again when next mounted', async () => {
    const logged = vi.spyOn(PageLogger, 'error').mockImplementation(() => {});
    const importer = vi
      .fn<() => Promise<typeof Greeting>>()
      .mockRejectedValueOnce(new Error('chunk missing'))
      .mockResolvedValueOnce(Greeting);
    const Later = deferred('Greeting', importer);

    const failed = await mount(<Later name="Ada" />);
    await settle();
    expect(failed.host.innerHTML).toBe('');
    expect(logged).toHaveBeenCalledWith('Greeting did not load: chunk missing');
    await failed.unmount();

    const again = await mount(<Later name="Ada" />);
    await settle();
    expect(importer).toHaveBeenCalledTimes(2);
    expect(again.text('p')).toBe('Hello Ada');
  });
});
