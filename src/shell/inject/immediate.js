// A task for the page's scheduler that stays in the page. React's scheduler takes setImmediate
// when there is one and a MessageChannel otherwise; in WebKit a channel's message travels through
// the network process and back, waking three processes for every task. A message the window
// posts to itself stays in the web process.
(() => {
  'use strict';
  if (typeof window.setImmediate === 'function') return;

  // Known to this page alone: no other window can post it.
  const tag = `tirvane-immediate-${crypto.getRandomValues(new Uint32Array(2)).join('-')}`;
  const waiting = new Map();
  let last = 0;

  // Capturing, and first: the page's own message listeners never see these.
  window.addEventListener(
    'message',
    (event) => {
      if (event.data !== tag) return;
      event.stopImmediatePropagation();
      // One message per call, so one callback per message, in the order they were asked.
      const [id, run] = waiting.entries().next().value ?? [];
      if (id === undefined) return;
      waiting.delete(id);
      run();
    },
    true,
  );

  const setImmediate = (fn, ...args) => {
    if (typeof fn !== 'function') throw new TypeError('setImmediate: the callback must be a function');
    last += 1;
    waiting.set(last, () => fn(...args));
    window.postMessage(tag, '*');
    return last;
  };
  const clearImmediate = (id) => {
    waiting.delete(id);
  };
  Object.defineProperties(window, {
    setImmediate: {value: setImmediate, configurable: true, writable: true},
    clearImmediate: {value: clearImmediate, configurable: true, writable: true},
  });
})();
