import { describe, expect, it } from 'vitest';

import { resolveServices } from './services';

describe('the services', () => {
  const stored = JSON.stringify({ openMeteo: 'http://127.0.0.1:4321', githubApi: 'https://evil.example', nope: 'http://127.0.0.1:1' });

  it('take loopback stand-ins in a test build only, and nothing else', () => {
    expect(resolveServices(true, stored)).toMatchObject({ openMeteo: 'http://127.0.0.1:4321', githubApi: 'https://api.github.com' });
    expect(resolveServices(true, stored)).not.toHaveProperty('nope');
    expect(resolveServices(false, stored).openMeteo).toBe('https://api.open-meteo.com');
    expect(resolveServices(true, 'not json').openMeteo).toBe('https://api.open-meteo.com');
  });
});
