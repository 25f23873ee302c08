// A component whose code is not part of the page's start-up code.
import { createElement, useEffect, useReducer, type ComponentType, type FunctionComponent } from 'react';

import { PageLogger } from './logger';

export type Deferred<P extends object = object> = FunctionComponent<P> & {
  /** Fetches the code ahead; settles once it is in, or has failed and been logged. */
  load(): Promise<void>;
};

/**
 * Draws nothing until its code is in, and the component at once after. React's lazy suspends
 * at a component's first render even when its code has long been fetched; this one, fetched
 * ahead by `load`, draws in the very render that first needs it.
 */
export function deferred<P extends object = object>(
  name: string,
  importer: () => Promise<ComponentType<P>>,
): Deferred<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<void> | null = null;
  const load = () =>
    (loading ??= importer().then(
      (component) => {
        loaded = component;
      },
      (error: unknown) => {
        // The next mount tries again.
        loading = null;
        PageLogger.error(`${name} did not load: ${error instanceof Error ? error.message : String(error)}`);
      },
    ));
  function Deferred(props: P) {
    const [, rerender] = useReducer((n: number) => n + 1, 0);
    const ready = loaded !== null;
    useEffect(() => {
      if (!ready) void load().then(rerender);
    }, [ready]);
    return loaded ? createElement(loaded, props) : null;
  }
  Deferred.displayName = `Deferred(${name})`;
  return Object.assign(Deferred, { load });
}
