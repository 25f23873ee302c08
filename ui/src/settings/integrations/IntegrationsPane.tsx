import { Activity, Code, Gauge, Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { call, openUrl } from '../../bridge';
import { MAX_SYMBOLS, useFinanceStore } from '../../stores/finance';
import { useSettingsStore } from '../../stores/settings';
import { Button, Pane, Row, Section, Switch, TextInput } from '../controls';
import { shortAgo } from '../time';
import { GithubSection } from './GithubSection';
import { CalendarSections } from './CalendarSections';
import { WeatherSection } from './WeatherSection';

export const USAGE_LAST_UPDATE_KEY = 'tirvane-usage-last-update';

/** The last usage update's time, or null when what is stored is not a positive number. */
export function readLastUsage(storage: () => Storage = () => localStorage): number | null {
  try {
    const raw = storage().getItem(USAGE_LAST_UPDATE_KEY);
    const value = raw === null || raw.trim() === '' ? NaN : Number(raw);
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
}

/** The switch follows the store; a failed install says why beside it. */
function useCoreSwitch(command: 'set_claude_hooks' | 'set_claude_statusline') {
  const [error, setError] = useState('');
  const send = (enabled: boolean) => {
    setError('');
    call(command, { enabled }).catch((err: unknown) => setError(typeof err === 'string' && err ? err : `Couldn't ${enabled ? 'install' : 'remove'} the Claude Code settings.`));
  };
  return { error, send };
}

function ClaudeSection() {
  const activity = useSettingsStore((s) => s.claudeActivityEnabled);
  const meter = useSettingsStore((s) => s.usageMeterEnabled);
  const hooks = useCoreSwitch('set_claude_hooks');
  const statusline = useCoreSwitch('set_claude_statusline');
  const [last, setLast] = useState(() => readLastUsage());
  const [, tick] = useState(0);
  const [configDir, setConfigDir] = useState<string | null>(null);
  const asked = useRef(false);

  useEffect(() => {
    if (!meter) return;
    if (!asked.current) {
      asked.current = true;
      call('get_claude_config_dir').then((dir) => setConfigDir(dir || null), () => {});
    }
    const reread = () => {
      setLast(readLastUsage());
      tick((n) => n + 1);
    };
    reread();
    const timer = setInterval(reread, 15_000);
    window.addEventListener('storage', reread);
    return () => {
      clearInterval(timer);
      window.removeEventListener('storage', reread);
    };
  }, [meter]);

  const meterDetail = meter
    ? `${last !== null ? `Last update ${shortAgo(last, Date.now())}` : 'No data yet. Usage syncs when Claude Code or Codex runs in a terminal'}${configDir ? ` · Config: ${configDir}` : ''}`
    : 'Your Claude Code and Codex usage limits, synced from the terminal. Ctrl+Alt+U to open';

  return (
    <Section header="Claude Code">
      <Row
        icon={Activity}
        iconColor="#DA7756"
        label="Claude Code activity"
        detail={hooks.error || "Show a live pill while Claude Code works. Adds hook entries to Claude Code's settings.json"}
        detailError={!!hooks.error}
      >
        <Switch
          label="Claude Code activity"
          checked={activity}
          onChange={(v) => {
            useSettingsStore.getState().setClaudeActivityEnabled(v);
            hooks.send(v);
          }}
        />
      </Row>
      <Row icon={Gauge} iconColor="#DA7756" label="Usage Meter" detail={statusline.error || meterDetail} detailError={!!statusline.error}>
        <Switch
          label="Usage Meter"
          checked={meter}
          onChange={(v) => {
            useSettingsStore.getState().setUsageMeterEnabled(v);
            statusline.send(v);
          }}
        />
      </Row>
      {meter && (
        <Row
          icon={Code}
          iconColor="#0A84FF"
          label="Using Claude Code in VS Code?"
          detail="Its chat panel doesn't share usage. Turn on Use Terminal in the Claude Code extension's settings and usage syncs from VS Code's terminal"
        >
          <Button onClick={() => void openUrl('vscode://settings/claudeCode.useTerminal').catch(() => {})}>Open setting</Button>
        </Row>
      )}
    </Section>
  );
}

function FinanceSection() {
  const symbols = useFinanceStore((s) => s.symbols);
  const [text, setText] = useState('');
  const [error, setError] = useState('');
  const add = () => {
    const symbol = text.trim();
    if (!symbol) return;
    const { symbols: now, addSymbol } = useFinanceStore.getState();
    if (now.length >= MAX_SYMBOLS) return setError('Max 5 symbols');
    if (now.includes(symbol.toUpperCase())) return setError('Already added');
    addSymbol(symbol);
    setText('');
    setError('');
  };
  return (
    <Section header="Finance" footer={error || 'Track up to 5 symbols. Swipe the widget to cycle charts.'}>
      {symbols.map((symbol) => (
        <Row key={symbol} label={symbol} mono>
          <button type="button" className="cc-icon-button" aria-label={`Remove ${symbol}`} onClick={() => useFinanceStore.getState().removeSymbol(symbol)}>
            <Trash2 size={12} />
          </button>
        </Row>
      ))}
      {symbols.length < MAX_SYMBOLS && (
        <Row icon={Plus} iconColor="#30D158" label="Add symbol">
          <TextInput
            aria-label="Add symbol"
            placeholder="e.g. GOOGL"
            maxLength={8}
            value={text}
            onChange={(e) => {
              setText(e.target.value.toUpperCase());
              setError('');
            }}
            onKeyDown={(e) => e.key === 'Enter' && add()}
            onBlur={add}
          />
        </Row>
      )}
    </Section>
  );
}

export function IntegrationsPane() {
  return (
    <Pane title="Integrations">
      <ClaudeSection />
      <GithubSection />
      <WeatherSection />
      <FinanceSection />
      <CalendarSections />
    </Pane>
  );
}

