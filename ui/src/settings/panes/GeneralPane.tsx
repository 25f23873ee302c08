import { EyeOff, Keyboard, LogIn, Maximize, Power } from 'lucide-react';
import { useEffect, useState } from 'react';

import { call } from '../../bridge';
import { useSettingsStore } from '../../stores/settings';
import { Button, Pane, Row, Section, Switch } from '../controls';

export function GeneralPane() {
  const [autostart, setAutostart] = useState(false);
  const [error, setError] = useState('');
  const hideInFullscreen = useSettingsStore((s) => s.hideInFullscreen);
  const hotkey = useSettingsStore((s) => s.globalHotkeyEnabled);

  useEffect(() => {
    let live = true;
    call('autostart_is_enabled').then(
      (on) => live && setAutostart(on === true),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const toggleAutostart = (enabled: boolean) => {
    setError('');
    setAutostart(enabled);
    call('autostart_set', { enabled }).catch((err: unknown) => {
      setAutostart(!enabled);
      setError(typeof err === 'string' && err ? err : "Couldn't change launch at login.");
    });
  };

  return (
    <Pane title="General">
      <Section footer={error}>
        <Row icon={LogIn} iconColor="#30D158" label="Launch at login" detail="Start Tirvane when you log in">
          <Switch label="Launch at login" checked={autostart} onChange={toggleAutostart} />
        </Row>
        <Row icon={Maximize} iconColor="#5E5CE6" label="Hide in full-screen apps" detail="Hide the lintel over games, Netflix, YouTube and other full-screen apps">
          <Switch label="Hide in full-screen apps" checked={hideInFullscreen} onChange={(v) => useSettingsStore.getState().setHideInFullscreen(v)} />
        </Row>
        <Row icon={Keyboard} iconColor="#FF9F0A" label="Toggle with Ctrl + Alt + N" detail="Expand or collapse the lintel from anywhere">
          <Switch
            label="Toggle with Ctrl + Alt + N"
            checked={hotkey}
            onChange={(enabled) => {
              useSettingsStore.getState().setGlobalHotkeyEnabled(enabled);
              void call('set_hotkey_enabled', { enabled }).catch(() => {});
            }}
          />
        </Row>
      </Section>
      <Section>
        <Row icon={EyeOff} iconColor="#636366" label="Hide to tray" detail="Hide the lintel. Reopen it from the tray icon">
          <Button onClick={() => void call('hide_window').catch(() => {})}>Hide</Button>
        </Row>
        <Row icon={Power} iconColor="#FF453A" label="Quit Tirvane">
          <Button kind="danger" onClick={() => void call('quit_app').catch(() => {})}>
            Quit
          </Button>
        </Row>
      </Section>
    </Pane>
  );
}
