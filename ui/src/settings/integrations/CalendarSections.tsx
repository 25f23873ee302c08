import { Calendar, Plus, RefreshCw, Trash2 } from 'lucide-react';
import { useState } from 'react';

import { call, emit } from '../../bridge';
import { useCalendarStore, useGcalStatus, validateIcalUrl } from '../bindings';
import { Button, Row, Section, Switch, TextInput } from '../controls';
import { shortAgo } from '../time';

export const FEED_COLOURS = ['#5E5CE6', '#30D158', '#FF6B6B', '#5AC8FA', '#F5A623', '#AF52DE', '#FF9500', '#0A84FF'];

const textOf = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));
const events = (n: number) => `${n} event${n === 1 ? '' : 's'}`;

/** Endings of a sign-in that the user chose or that a newer one replaced: nothing to report. */
export const quietSignInEnd = (error: string) => /replaced by a newer|was cancelled/i.test(error);

function GoogleSection() {
  const gcal = useGcalStatus();
  const [busy, setBusy] = useState<'none' | 'signin' | 'sync'>('none');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const status = gcal.status;
  if (!status?.configured) return null;

  const signIn = async () => {
    setError('');
    setNotice('');
    setBusy('signin');
    try {
      gcal.set(await call('gcal_sign_in'));
    } catch (err) {
      const text = textOf(err);
      if (!quietSignInEnd(text)) setError(text);
    } finally {
      setBusy('none');
      gcal.refresh();
    }
  };
  const signOut = async () => {
    setError('');
    try {
      const next = await call('gcal_sign_out');
      gcal.set(next);
      if (next.notice) setNotice(next.notice);
    } catch (err) {
      setError(textOf(err));
    }
  };
  const sync = async () => {
    setError('');
    setBusy('sync');
    try {
      const outcome = await call('gcal_sync');
      if (!outcome.ok && outcome.error) setError(outcome.error);
    } catch (err) {
      setError(textOf(err));
    } finally {
      setBusy('none');
      gcal.refresh();
    }
  };
  const select = async (id: string, selected: boolean) => {
    try {
      gcal.set(await call('gcal_set_calendar_selected', { id, selected }));
    } catch (err) {
      setError(textOf(err));
    }
  };

  let rows: React.JSX.Element;
  if (status.signedIn) {
    const detail = status.lastError ? (
      <span className="cc-error">{status.lastError}</span>
    ) : status.lastSyncAt ? (
      `${events(status.eventCount)} · synced ${shortAgo(status.lastSyncAt, Date.now())}`
    ) : (
      'Waiting for the first sync…'
    );
    rows = (
      <>
        <Row icon={Calendar} iconColor="#0A84FF" label={status.email || 'Google account'} detail={detail}>
          <Button onClick={() => void signOut()}>Sign out</Button>
        </Row>
        {status.calendars.map((c) => (
          <Row key={c.id} label={c.name} leading={<span className="cc-dot" style={{ background: c.color ?? '#5E5CE6' }} />}>
            <Switch label={`${c.name} calendar`} checked={c.selected} onChange={(v) => void select(c.id, v)} />
          </Row>
        ))}
        <Row icon={RefreshCw} iconColor="#30D158" label={busy === 'sync' ? 'Syncing…' : 'Sync now'} onClick={() => void sync()} disabled={busy === 'sync'} />
      </>
    );
  } else {
    const detail =
      busy === 'signin' ? (
        'Finish signing in in your browser…'
      ) : status.needsReauth ? (
        <span className="cc-error">Google sign-in expired. Sign in again.</span>
      ) : (
        notice || 'See your events, invites and meeting links in the lintel'
      );
    rows = (
      <Row icon={Calendar} iconColor="#0A84FF" label="Sign in with Google" detail={detail}>
        {busy === 'signin' ? (
          <Button onClick={() => void call('gcal_cancel_sign_in').catch(() => {})}>Cancel</Button>
        ) : (
          <Button kind="primary" onClick={() => void signIn()}>
            Sign in
          </Button>
        )}
      </Row>
    );
  }
  return (
    <Section
      header="Google Calendar"
      footer="Sign-in happens in your browser. Tirvane can only read your calendar, never change it. Invites, meeting links and upcoming events show in the lintel."
    >
      {rows}
      {error && <Row label="Google Calendar" detail={error} detailError leading={<span className="cc-tile-space" />} />}
    </Section>
  );
}

function IcalSection() {
  const sources = useCalendarStore((s) => s.sources);
  const status = useCalendarStore((s) => s.status);
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const [address, setAddress] = useState('');
  const [error, setError] = useState('');
  const add = () => {
    if (!name.trim()) return setError('Enter a calendar name');
    const checked = validateIcalUrl(address);
    if ('error' in checked) return setError(checked.error);
    const store = useCalendarStore.getState();
    store.addSource({ name: name.trim(), url: checked.url, color: FEED_COLOURS[store.sources.length % 8]!, enabled: true });
    setName('');
    setAddress('');
    setError('');
    setOpen(false);
  };
  return (
    <Section
      header="Other calendars (iCal)"
      footer="No sign-in needed. Works with Google, Outlook, Apple and anything else that gives you a secret address in iCal format. In Google Calendar open Settings, pick a calendar, choose Integrate calendar and copy the secret address in iCal format."
    >
      {sources.map((source) => {
        const s = status[source.id];
        const detail = !source.enabled ? 'Off' : !s ? 'Waiting for the first sync…' : s.ok ? `${events(s.count)} · synced ${shortAgo(s.at, Date.now())}` : s.error;
        return (
          <Row key={source.id} label={source.name} detail={detail} detailError={source.enabled && !!s && !s.ok} leading={<span className="cc-dot" style={{ background: source.color }} />}>
            <Switch label={`${source.name} feed`} checked={source.enabled} onChange={() => useCalendarStore.getState().toggleSource(source.id)} />
            <button type="button" className="cc-icon-button" aria-label={`Remove ${source.name}`} onClick={() => useCalendarStore.getState().removeSource(source.id)}>
              <Trash2 size={12} />
            </button>
          </Row>
        );
      })}
      {sources.some((s) => s.enabled) && <Row icon={RefreshCw} iconColor="#30D158" label="Sync now" onClick={() => void emit('calendar-sync-now').catch(() => {})} />}
      {open ? (
        <div className="cc-form">
          <label>
            Name
            <TextInput
              autoFocus
              placeholder="Personal"
              value={name}
              onChange={(e) => {
                setName(e.target.value);
                setError('');
              }}
            />
          </label>
          <label>
            iCal address
            <TextInput
              placeholder="https:// or webcal://…/basic.ics"
              value={address}
              onChange={(e) => {
                setAddress(e.target.value);
                setError('');
              }}
              onKeyDown={(e) => e.key === 'Enter' && add()}
            />
          </label>
          {error && <p className="cc-error">{error}</p>}
          <div className="cc-form-buttons">
            <Button
              onClick={() => {
                setOpen(false);
                setError('');
              }}
            >
              Cancel
            </Button>
            <Button kind="primary" onClick={add}>
              Add
            </Button>
          </div>
        </div>
      ) : (
        <Row icon={Plus} iconColor="#5E5CE6" label="Add iCal feed" onClick={() => setOpen(true)} />
      )}
    </Section>
  );
}

export function CalendarSections() {
  return (
    <>
      <GoogleSection />
      <IcalSection />
    </>
  );
}
