import { Copy, GitBranch as Github, User } from 'lucide-react';
import { useEffect, useState } from 'react';

import { call, openUrl } from '../../bridge';
import { useSettingsStore } from '../../stores/settings';
import { Button, Row, Section, TextInput } from '../controls';
import { coreTransport, createDeviceFlow } from './deviceFlow';

export const githubSignIn = createDeviceFlow({
  transport: coreTransport(),
  store: (token) => useSettingsStore.getState().setGithubAuth(token, 'authenticated'),
  open: openUrl,
  now: Date.now,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});

export const REVOKE_NOTICE =
  'Disconnected. To revoke the access itself, open GitHub, Settings, Applications, Authorized OAuth Apps, and remove Tirvane.';

export function GithubSection() {
  const username = useSettingsStore((s) => s.githubUsername);
  const authState = useSettingsStore((s) => s.githubAuthState);
  const flow = githubSignIn();
  const [available, setAvailable] = useState(false);
  const [notice, setNotice] = useState('');
  useEffect(() => {
    let live = true;
    call('github_sign_in_available').then((yes) => live && setAvailable(yes === true), () => {});
    return () => {
      live = false;
    };
  }, []);

  let row: React.JSX.Element;
  if (authState === 'authenticated') {
    row = (
      <Row icon={Github} iconColor="#24292F" label="Connected" detail="Private contribution data is enabled">
        <Button
          onClick={() => {
            useSettingsStore.getState().clearGithubAuth();
            githubSignIn.getState().clear();
            setNotice(REVOKE_NOTICE);
          }}
        >
          Disconnect
        </Button>
      </Row>
    );
  } else if (flow.polling && flow.userCode) {
    row = (
      <Row icon={Github} iconColor="#24292F" label={<span className="cc-user-code">{flow.userCode}</span>} detail={`Enter this code at ${flow.verificationUri}. Waiting for authorization`}>
        <Button onClick={() => void navigator.clipboard?.writeText(flow.userCode).catch(() => {})}>
          <Copy size={11} /> Copy
        </Button>
        <Button onClick={() => githubSignIn.getState().cancel()}>Cancel</Button>
      </Row>
    );
  } else if (available) {
    row = (
      <Row icon={Github} iconColor="#24292F" label="Login with GitHub" detail={notice || 'Enables private contribution data'}>
        <Button
          kind="primary"
          onClick={() => {
            setNotice('');
            void githubSignIn.getState().start();
          }}
        >
          Login
        </Button>
      </Row>
    );
  } else {
    row = <Row icon={Github} iconColor="#24292F" label="Login with GitHub" detail={notice || 'Not available in this version. Your username above already shows your public contributions.'} />;
  }

  return (
    <Section header="GitHub" footer={flow.error ? <span className="cc-error">{flow.error}</span> : undefined}>
      <Row icon={User} iconColor="#8E8E93" label="Username" detail="Used for the contributions widget">
        <TextInput aria-label="GitHub username" placeholder="octocat" value={username} onChange={(e) => useSettingsStore.getState().setGithubUsername(e.target.value.trim())} />
      </Row>
      {row}
    </Section>
  );
}
