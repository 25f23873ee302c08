import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, removeFakeBridge } from '../bridge/fake';
import { ErrorBoundary } from './ErrorBoundary';

function Broken(): never {
  throw new Error('widget exploded');
}

Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });

describe('ErrorBoundary', () => {
  afterEach(() => removeFakeBridge());

  it('shows the banner with the message and logs the render error', async () => {
    const fake = installFakeBridge().reply('plugin:log|log', null);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = document.createElement('div');
    const root = createRoot(host);
    await act(async () =>
      root.render(
        <ErrorBoundary>
          <Broken />
        </ErrorBoundary>,
      ),
    );
    expect(host.querySelector('[role="alert"]')?.textContent).toBe('⚠ widget exploded');
    const [record] = fake.argsOf('plugin:log|log') as { level: number; message: string }[];
    expect(record).toMatchObject({ level: 5, message: expect.stringMatching(/^\[Render Error\] widget exploded\n/) });
    await act(async () => root.unmount());
    consoleError.mockRestore();
  });

  it('shows its fallback when given one', async () => {
    installFakeBridge().reply('plugin:log|log', null);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = document.createElement('div');
    const root = createRoot(host);
    await act(async () =>
      root.render(
        <ErrorBoundary fallback={<p>quiet</p>}>
          <Broken />
        </ErrorBoundary>,
      ),
    );
    expect(host.textContent).toBe('quiet');
    await act(async () => root.unmount());
    consoleError.mockRestore();
  });
});
