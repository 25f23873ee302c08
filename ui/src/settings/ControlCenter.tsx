// The settings window: a sidebar of panes and the chosen pane. The core shows the window once
// this has mounted.
import { useEffect, useState } from 'react';

import { call } from '../bridge';
import { PANES, readPane, storePane, type PaneId } from './panes';
import { AboutPane } from './panes/AboutPane';
import { AlertsPane } from './panes/AlertsPane';
import { GeneralPane } from './panes/GeneralPane';
import { LintelPane } from './panes/LintelPane';
import { WidgetsPane } from './panes/WidgetsPane';
import { IntegrationsPane } from './integrations/IntegrationsPane';

let readySent = false;

const VIEWS: Record<PaneId, () => React.JSX.Element> = {
  general: GeneralPane,
  lintel: LintelPane,
  widgets: WidgetsPane,
  alerts: AlertsPane,
  integrations: IntegrationsPane,
  about: AboutPane,
};

const startDragging = (e: React.MouseEvent) => {
  if (e.button === 0) void call('plugin:window|start_dragging').catch(() => {});
};

export function ControlCenter() {
  const [pane, setPane] = useState<PaneId>(readPane);
  useEffect(() => {
    // Once per page, also when a development build mounts the root twice. Should the call fail,
    // the core shows the window after its grace period anyway.
    if (readySent) return;
    readySent = true;
    call('control_center_ready').catch(() => {});
  }, []);
  const View = VIEWS[pane];
  return (
    <div className="cc-window">
      <nav className="cc-sidebar">
        <div className="cc-drag cc-drag-side" onMouseDown={startDragging}>
          <button
            type="button"
            className="cc-close"
            aria-label="Close settings"
            onMouseDown={(e) => e.stopPropagation()}
            onClick={() => void call('close_control_center').catch(() => {})}
          >
            <span aria-hidden>×</span>
          </button>
        </div>
        <ul className="cc-pane-list">
          {PANES.map(({ id, label, color, icon: Icon }) => (
            <li key={id}>
              <button
                type="button"
                className={`cc-pane-item${id === pane ? ' cc-current' : ''}`}
                aria-current={id === pane ? 'page' : undefined}
                onClick={() => {
                  setPane(id);
                  storePane(id);
                }}
              >
                <span className="cc-tile" style={{ background: color }}>
                  <Icon size={13} strokeWidth={2.2} color="#fff" />
                </span>
                {label}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <main className="cc-main">
        <div className="cc-drag cc-drag-main" onMouseDown={startDragging} />
        <div className="cc-scroll">
          <View key={pane} />
        </div>
      </main>
    </div>
  );
}
