// Events between the core and the pages. Handlers are kept here, in the page; the core hands
// each event to __event, which serves every handler of that name.
(() => {
  'use strict';

  const bridge = window.__TIRVANE__;
  const invoke = bridge.invoke;
  const report = bridge.__report;

  const validName = (event) => typeof event === 'string' && event !== '';
  const badName = 'the event name must be a non-empty string';

  const handlers = new Map();  // event name -> Map of id -> handler
  let lastId = 0;

  const listen = (event, handler) => {
    if (!validName(event)) throw new TypeError(badName);
    if (typeof handler !== 'function') {
      throw new TypeError('listen: the handler must be a function');
    }
    lastId += 1;
    let named = handlers.get(event);
    if (!named) handlers.set(event, named = new Map());
    named.set(lastId, handler);
    return lastId;
  };

  const unlisten = (event, id) => {
    const named = handlers.get(event);
    if (named && named.delete(id) && named.size === 0) handlers.delete(event);
  };

  // Like invoke, these reject with a text.
  const emit = (event, payload) => {
    if (!validName(event)) return Promise.reject(badName);
    return invoke('plugin:event|emit', {event, payload});
  };

  const emitTo = (target, event, payload) => {
    if (!validName(event)) return Promise.reject(badName);
    return invoke('plugin:event|emit_to', {target, event, payload});
  };

  // Called by the core with the payload as JSON text.
  const dispatch = (event, jsonText) => {
    const named = handlers.get(event);
    if (!named) return;
    const payload = JSON.parse(jsonText);
    // Handlers added while the event is served wait for the next one; removed ones get no more.
    for (const [id, handler] of Array.from(named)) {
      if (!named.has(id)) continue;
      try {
        handler({event, payload});
      } catch (err) {
        report(err);
      }
    }
  };

  const fixed = (value) => ({value, enumerable: true});
  Object.defineProperties(bridge, {
    listen: fixed(listen),
    unlisten: fixed(unlisten),
    emit: fixed(emit),
    emitTo: fixed(emitTo),
    __event: fixed(dispatch),
  });
  // Nothing after this script adds to the bridge.
  Object.freeze(bridge);
})();
