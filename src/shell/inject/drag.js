// Pressing the primary button inside a [data-tirvane-drag-region] moves the window. The nearest
// control or region decides: buttons, links and form fields keep their clicks, and
// data-tirvane-drag-region="false" carves a hole into a region.
(() => {
  'use strict';

  const invoke = window.__TIRVANE__.invoke;
  const controls = 'button, a[href], input, select, textarea';

  const inDragRegion = (event) => {
    for (const node of event.composedPath()) {
      if (!(node instanceof Element)) continue;
      if (node.matches(controls)) return false;
      const region = node.getAttribute('data-tirvane-drag-region');
      if (region !== null) return region !== 'false';
    }
    return false;
  };

  const onMouseDown = (event) => {
    if (event.button !== 0 || !inDragRegion(event)) return;
    invoke('plugin:window|start_dragging').catch((err) => {
      console.error('could not start dragging the window:', err);
    });
  };

  window.addEventListener('mousedown', onMouseDown, true);
})();
