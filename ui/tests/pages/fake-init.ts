// Runs before any page script: the fake bridge in place of the core's, reachable by the tests.
import { installFakeBridge, type FakeBridge } from '../../src/bridge/fake';

declare global {
  interface Window {
    __TIRVANE_FAKE__: FakeBridge;
  }
}

const label = location.pathname.startsWith('/control-center') ? 'control-center' : 'main';
const fake = installFakeBridge(window, label);
fake.reply('plugin:app|version', '1.1.1');
window.__TIRVANE_FAKE__ = fake;
