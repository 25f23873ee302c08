// Links meant for a new window (target "_blank", or Ctrl or Shift held) open in the user's own
// programs rather than in the web view.
(() => {
  'use strict';

  const invoke = window.__TIRVANE__.invoke;
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  const linkOf = (event) => {
    for (const node of event.composedPath()) {
      if (node instanceof Element && node.matches('a[href]')) return node;
    }
    return null;
  };

  const onClick = (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = linkOf(event);
    if (!link) return;
    const target = (link.getAttribute('target') || '').toLowerCase();
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.getAttribute('href'), link.baseURI);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', {url: url.href}).catch((err) => {
      console.error('could not open the link:', err);
    });
  };

  window.addEventListener('click', onClick, true);
})();
