import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { MediaInfo } from '../../bridge';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../bridge/fake';
import { useAlarmStore } from '../../stores/alarms';
import { DEFAULT_POMODORO, usePomodoroStore } from '../../stores/focusTimer';
import { useFileDropStore, useLintelUiStore } from '../../stores/lintel';
import { claimLintelStores } from '../../stores/lintelOwned';
import { EMPTY_MEDIA, mediaPoller } from '../../stores/media';
import { mount, settle, unmountAll } from '../../testing';
import { CollapsedRow, useTitleColour } from './CollapsedRow';
import { useLeftItem } from './leftItem';

function Row() {
  return <CollapsedRow left={useLeftItem(true)} />;
}

let media: MediaInfo = EMPTY_MEDIA;
let fake: FakeBridge;
/** What the media session plays, at once and at the poller's next question. */
const play = (extra: Partial<MediaInfo>) => {
  // With the session's own artwork: no search goes out for one.
  media = { ...EMPTY_MEDIA, title: 'Song', artist: 'Band', is_playing: true, source_app: 'spotify', album_art_base64: 'AAAA', ...extra };
  mediaPoller().apply(media);
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date(2026, 2, 7, 9, 0, 0));
  fake = installFakeBridge();
  media = EMPTY_MEDIA;
  fake.answer('get_media_info', () => media);
  mediaPoller().apply(EMPTY_MEDIA);
  claimLintelStores();
  useLintelUiStore.setState(useLintelUiStore.getInitialState());
  useFileDropStore.getState().reset();
  usePomodoroStore.setState({ ...DEFAULT_POMODORO });
  useAlarmStore.setState({ alarms: [] });
});
afterEach(async () => {
  await unmountAll();
  removeFakeBridge();
  vi.useRealTimers();
});

describe('the collapsed row', () => {
  it('hides a level display 2.2 s after its last change, the volume before the brightness', async () => {
    const ui = useLintelUiStore.getState();
    const m = await mount(<Row />);
    expect(m.all('[data-row]')).toHaveLength(1);
    await settle(() => ui.showVolumeHud(40));
    await settle(() => ui.showBrightnessHud(70));
    expect(m.all('[data-hud="volume"]')).toHaveLength(1);
    await settle(() => vi.advanceTimersByTime(2000));
    await settle(() => ui.showVolumeHud(45));
    await settle(() => vi.advanceTimersByTime(2199));
    expect(useLintelUiStore.getState().volumeHudActive).toBe(true);
    await settle(() => vi.advanceTimersByTime(1));
    expect(useLintelUiStore.getState()).toMatchObject({ volumeHudActive: false, brightnessHudActive: true });
    expect(m.all('[data-hud="brightness"]')).toHaveLength(1);
    await settle(() => vi.advanceTimersByTime(2200));
    expect(useLintelUiStore.getState().brightnessHudActive).toBe(false);
    expect(m.all('[data-row]')).toHaveLength(1);
  });

  it('puts what plays on the left, else a file share; the clock on the right', async () => {
    useFileDropStore.getState().addFiles(['/a', '/b', '/c']);
    useFileDropStore.getState().setStatus('serving');
    play({ is_playing: false });
    const m = await mount(<Row />);
    expect(m.text('[data-left]')).toBe('3 files');
    await settle(() => play({}));
    expect(m.host.querySelector('[data-left]')?.getAttribute('data-left')).toBe('media');
    expect(m.text('[data-marquee]')).toBe('Song·Band');
    expect(m.all('[data-corner-badge="spotify"]')).toHaveLength(1);
    expect(m.text('[data-led-clock]')).toBe('09:00');
    expect(m.all('[data-alarm-dot]')).toHaveLength(0);
  });

  it('shows the running focus timer in place of the clock, and the dot while an alarm is on', async () => {
    usePomodoroStore.setState({ isRunning: true, secondsLeft: 1499, mode: 'work' });
    useAlarmStore.getState().addAlarm({ time: '07:00', label: '', enabled: false, days: [] });
    const m = await mount(<Row />);
    expect(m.text('[data-focus-pill]')).toBe('FOCUS24:59');
    expect(m.all('[data-led-clock]')).toHaveLength(0);
    expect(m.all('[data-alarm-dot]')).toHaveLength(0);
    await settle(() => useAlarmStore.getState().toggleAlarm(useAlarmStore.getState().alarms[0]!.id));
    expect(m.all('[data-alarm-dot]')).toHaveLength(1);
  });

  it('colours the title from the newest artwork only; an answer for an earlier one is dropped', async () => {
    const answers = new Map<string, (c: string) => void>();
    const accent = (url: string) => new Promise<string>((resolve) => answers.set(url, resolve));
    function Probe({ url }: { url: string | null }) {
      return <span data-colour={useTitleColour(url, accent)} />;
    }
    const m = await mount(<Probe url="data:a" />);
    const colour = () => m.host.querySelector('[data-colour]')!.getAttribute('data-colour');
    expect(colour()).toBe('rgba(255,255,255,0.85)');
    await m.render(<Probe url="data:b" />);
    await settle(() => answers.get('data:b')!('rgb(10,20,30)'));
    await settle(() => answers.get('data:a')!('rgb(200,0,0)'));
    expect(colour()).toBe('rgba(10,20,30,1)');
    // Artwork gone: the last colour stays; one without an accent takes the fallback unchanged.
    await m.render(<Probe url={null} />);
    expect(colour()).toBe('rgba(10,20,30,1)');
    await m.render(<Probe url="data:c" />);
    await settle(() => answers.get('data:c')!('rgba(255,255,255,0.70)'));
    expect(colour()).toBe('rgba(255,255,255,0.70)');
  });
});
