// For the unit tests: a component mounted in the test's document, rendered and updated inside act.
import { domMax, LazyMotion, MotionGlobalConfig } from 'motion/react';
import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';

Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
// Springs and fades end at once: the tests read where they end, not the way there. The test
// document's own Web Animations would otherwise take over what motion runs natively.
MotionGlobalConfig.skipAnimations = true;
for (let proto: object | null = Element.prototype; proto; proto = Object.getPrototypeOf(proto)) {
  if (Object.hasOwn(proto, 'animate')) delete (proto as { animate?: unknown }).animate;
}

export interface Mounted {
  host: HTMLDivElement;
  render(node: ReactNode): Promise<void>;
  unmount(): Promise<void>;
  /** The text of the first element matching `selector`, or null. */
  text(selector: string): string | null;
  all(selector: string): Element[];
}

const mounted = new Set<Mounted>();

export async function mount(node: ReactNode): Promise<Mounted> {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const m: Mounted = {
    host,
    // As on the pages, with all of motion's features at once; `strict` fails a test that renders
    // motion's full component, which would bring them all into the lintel's start.
    render: (next) =>
      act(async () =>
        root.render(
          <LazyMotion features={domMax} strict>
            {next}
          </LazyMotion>,
        ),
      ),
    unmount: async () => {
      if (!mounted.delete(m)) return;
      await act(async () => root.unmount());
      host.remove();
    },
    text: (selector) => host.querySelector(selector)?.textContent ?? null,
    all: (selector) => [...host.querySelectorAll(selector)],
  };
  mounted.add(m);
  await m.render(node);
  return m;
}

/** Unmounts whatever a test left mounted. */
export async function unmountAll(): Promise<void> {
  for (const m of [...mounted]) await m.unmount();
}

/** Runs `fn` (a click, a timer advance) and lets React settle. */
export const settle = (fn: () => unknown = () => {}) =>
  act(async () => {
    await fn();
  });

export function click(el: Element | null | undefined): Promise<void> {
  if (!el) throw new Error('nothing to click');
  return settle(() => (el as HTMLElement).click());
}

/** The button whose accessible name (its label, else its text) is `name`. */
export function button(host: ParentNode, name: string): HTMLButtonElement {
  const found = [...host.querySelectorAll('button')].find(
    (b) => (b.getAttribute('aria-label') ?? b.textContent?.trim()) === name,
  );
  if (!found) throw new Error(`no button "${name}"`);
  return found;
}
