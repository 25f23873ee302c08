// Runs before any page script: the fake bridge in place of the core's, reachable by the tests.
import { installFakeBridge } from '../../src/bridge/fake';

const label = location.pathname.startsWith('/control-center') ? 'control-center' : 'main';
const fake = installFakeBridge(window, label);
fake.reply('plugin:app|version', '1.1.1');
Object.assign(window, { __TIRVANE_FAKE__: fake });
