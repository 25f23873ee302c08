import { Bug, Globe, LifeBuoy, ScrollText, Star } from 'lucide-react';
import { useEffect, useState } from 'react';

import { appVersion, call, openUrl } from '../../bridge';
import { useUpdateStore } from '../../stores/update';
import { Button, Pane, Row, Section } from '../controls';
import { feedbackUrl, RELEASE_REPOSITORY, STORE_REVIEW_URL, SUPPORT_EMAIL, WEBSITE } from '../links';
import { agoText, notesSummary } from '../time';

const open = (url: string) => void openUrl(url).catch(() => {});

function Updates() {
  const s = useUpdateStore();
  useEffect(() => {
    void useUpdateStore.getState().check({ background: true });
  }, []);
  if (!s.supported) {
    return (
      <Section header="Updates">
        <Row label="Updates come from your software store" />
      </Section>
    );
  }
  const check = () => void s.check();
  let row: React.JSX.Element;
  switch (s.status) {
    case 'checking':
      row = (
        <Row label="Checking for updates…">
          <Button disabled>Check now</Button>
        </Row>
      );
      break;
    case 'available':
      row = (
        <Row label={`Version ${s.version} is available`} detail={notesSummary(s.notes)}>
          <Button onClick={() => s.dismiss()}>Later</Button>
          <Button kind="primary" onClick={() => void s.install()}>
            Update
          </Button>
        </Row>
      );
      break;
    case 'downloading': {
      const done = (s.progress ?? 0) >= 1;
      row = done ? (
        <Row label="Installing, Tirvane will restart" />
      ) : (
        <Row label={`Downloading ${s.version}…`} detail={<span className="cc-progress"><span style={{ width: `${Math.round((s.progress ?? 0) * 100)}%` }} /></span>} />
      );
      break;
    }
    case 'installing':
      row = <Row label="Installing, Tirvane will restart" />;
      break;
    case 'error':
      row = (
        <Row label={s.error || 'Something went wrong while updating'} detailError>
          <Button onClick={check}>Try again</Button>
        </Row>
      );
      break;
    case 'upToDate':
      row = (
        <Row label="Tirvane is up to date" detail={s.lastChecked ? `Last checked ${agoText(s.lastChecked, Date.now())}` : undefined}>
          <Button onClick={check}>Check now</Button>
        </Row>
      );
      break;
    default:
      row = (
        <Row label="Check for updates">
          <Button onClick={check}>Check now</Button>
        </Row>
      );
  }
  return <Section header="Updates">{row}</Section>;
}

export function AboutPane() {
  const [version, setVersion] = useState<string | null>(null);
  const [osTag, setOsTag] = useState('');
  const [store, setStore] = useState(false);
  useEffect(() => {
    let live = true;
    appVersion().then((v) => live && setVersion(v), () => {});
    call('get_os_tag').then((t) => live && setOsTag(t), () => {});
    call('install_kind').then((k) => live && setStore(k === 'store'), () => {});
    return () => {
      live = false;
    };
  }, []);
  const host = new URL(WEBSITE).host;
  return (
    <Pane title="About">
      <div className="cc-about-head">
        <img src="/favicon.svg" width={56} height={56} alt="" />
        <div>
          <div className="cc-about-name">Tirvane</div>
          <div className="cc-row-detail">{version ? `Version ${version}` : 'Live widgets at the top of your screen'}</div>
        </div>
      </div>
      <Updates />
      <Section header="Links">
        <Row icon={Globe} iconColor="#0A84FF" label="Website" onClick={() => open(WEBSITE)} />
        <Row icon={ScrollText} iconColor="#8E8E93" label="Changelog" onClick={() => open(`${RELEASE_REPOSITORY}/releases`)} />
        <Row icon={Bug} iconColor="#FF453A" label="Report a bug / send feedback" detail={host} onClick={() => open(feedbackUrl(version ?? undefined, osTag))} />
        {store && <Row icon={Star} iconColor="#F5A623" label="Rate Tirvane" detail="Software store" onClick={() => open(STORE_REVIEW_URL)} />}
        <Row icon={LifeBuoy} iconColor="#30D158" label="Support" detail={SUPPORT_EMAIL} onClick={() => open(`mailto:${SUPPORT_EMAIL}`)} />
      </Section>
    </Pane>
  );
}
