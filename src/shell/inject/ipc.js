// Command calls from the page to the core. Injected first, at document start; the scripts after
// it add to the bridge object this one creates.
(() => {
  'use strict';

  // Taken now, so that nothing the page does later can stand in for the core.
  const handler =
      window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tirvane;

  const errorText = (err) => {
    if (typeof err === 'string') return err;
    if (err && typeof err.message === 'string') return err.message;
    return String(err);
  };

  // A body the core could not read would leave the call unanswered, so it is refused here.
  const message = (cmd, args) => {
    if (args instanceof Uint8Array) return {cmd, bytes: Array.from(args)};
    let text;
    try {
      text = JSON.stringify(args);
    } catch (err) {
      throw `invalid args for command \`${cmd}\`: ${errorText(err)}`;
    }
    if (text === undefined) {
      throw `invalid args for command \`${cmd}\`: ${typeof args} is not a JSON value`;
    }
    // Sends exactly what JSON makes of the arguments (toJSON applied, undefined dropped).
    return {cmd, args: JSON.parse(text)};
  };

  const settle = (cmd, reply) => {
    if (reply && reply.ok === true) return reply.value;
    if (reply && reply.ok === false) {
      throw typeof reply.error === 'string' ? reply.error : JSON.stringify(reply.error);
    }
    throw `malformed reply to command \`${cmd}\``;
  };

  // Rejects with the core's text itself, not an Error: pages compare texts.
  const invoke = async (cmd, args = {}) => {
    if (typeof cmd !== 'string') throw 'the command name must be a string';
    if (!handler) throw 'the command channel is not available';
    const msg = message(cmd, args);
    let reply;
    try {
      reply = await handler.postMessage(msg);
    } catch (err) {
      throw errorText(err);
    }
    return settle(cmd, reply);
  };

  // Reports a fault of page code without stopping the caller, the way an uncaught error would.
  const report = (err) => {
    if (typeof reportError === 'function') {
      reportError(err);
    } else {
      setTimeout(() => {
        throw err;
      });
    }
  };

  const channels = new Map();
  let lastChannel = 0;

  const channel = (fn) => {
    if (typeof fn !== 'function') throw new TypeError('channel: the handler must be a function');
    lastChannel += 1;
    channels.set(lastChannel, fn);
    return lastChannel;
  };

  // Called by the core with one message of a channel, as JSON text.
  const deliverToChannel = (id, jsonText) => {
    const fn = channels.get(id);
    if (!fn) return;
    const value = JSON.parse(jsonText);
    try {
      fn(value);
    } catch (err) {
      report(err);
    }
  };

  const bridge = {};
  const fixed = (value) => ({value, enumerable: true});
  Object.defineProperties(bridge, {
    invoke: fixed(invoke),
    channel: fixed(channel),
    __channel: fixed(deliverToChannel),
    __report: fixed(report),
  });
  Object.defineProperty(window, '__TIRVANE__', {value: bridge, enumerable: true});
})();
