import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { call } from './commands';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './fake';

describe('call', () => {
  let fake: FakeBridge;
  beforeEach(() => (fake = installFakeBridge(window, 'main')));
  afterEach(() => removeFakeBridge(window));

  it('sends the arguments, an empty object for none, and resolves with the answer', async () => {
    fake.reply('set_volume', null).reply('get_brightness', 70);
    await expect(call('set_volume', { level: 0.25 })).resolves.toBeNull();
    await expect(call('get_brightness')).resolves.toBe(70);
    expect(fake.calls).toEqual([
      { cmd: 'set_volume', args: { level: 0.25 } },
      { cmd: 'get_brightness', args: {} },
    ]);
  });

  it('rejects with the text of the failure', async () => {
    fake.fail('get_brightness', 'no brightness support');
    await expect(call('get_brightness')).rejects.toBe('no brightness support');
  });
});
