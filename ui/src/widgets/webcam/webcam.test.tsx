import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useSettingsStore } from '../../stores/settings';
import { click, mount, settle, unmountAll } from '../../testing';
import { chooseCamera, isVirtualCamera, nextCamera, videoConstraints, type Camera } from './camera';
import WebcamWidget from './WebcamWidget';

const BUILT_IN = { deviceId: 'cam-1', label: 'Integrated Camera' };
const OBS = { deviceId: 'cam-obs', label: 'OBS Virtual Camera' };

describe('choosing a camera', () => {
  it.each<[string, Camera[], string, string | undefined, string | null]>([
    ['a virtual camera over the built-in one', [BUILT_IN, OBS], '', undefined, 'cam-obs'],
    ['the saved one while it is listed', [BUILT_IN, OBS], 'cam-1', undefined, 'cam-1'],
    ['the keyword rule once the saved one has gone', [BUILT_IN, OBS], 'cam-gone', undefined, 'cam-obs'],
    ['the given one above all', [BUILT_IN, OBS], 'cam-1', 'cam-x', 'cam-x'],
    ['the first camera without a keyword', [BUILT_IN, { deviceId: 'c2', label: 'Jobs Cam' }], '', undefined, 'cam-1'],
    ['none without cameras', [], '', undefined, null],
    ['none for a camera listed without an id before access', [{ deviceId: '', label: '' }], '', undefined, null],
  ])('picks %s', (_, cameras, saved, given, chosen) => {
    expect(chooseCamera(cameras, saved, given)).toBe(chosen);
  });

  it('matches keywords as whole words, in any case', () => {
    expect(['OBS Virtual Camera', 'Snap Camera', 'Camo', 'NDI Webcam'].map(isVirtualCamera)).toEqual([true, true, true, true]);
    expect(['Jobs Cam', 'Camouflage HD', 'Windisplay'].map(isVirtualCamera)).toEqual([false, false, false]);
  });

  it('asks for video only: that device, else the user-facing camera', () => {
    expect(videoConstraints('cam-1')).toEqual({ audio: false, video: { deviceId: { exact: 'cam-1' }, width: { ideal: 640 }, height: { ideal: 480 } } });
    expect(videoConstraints(null)).toEqual({ audio: false, video: { facingMode: 'user', width: { ideal: 640 }, height: { ideal: 480 } } });
  });

  it('goes round the cameras, from the first when the one in use is not listed', () => {
    const list = [BUILT_IN, OBS];
    expect([nextCamera(list, 'cam-1'), nextCamera(list, 'cam-obs'), nextCamera(list, 'other'), nextCamera([], 'x')]).toEqual(['cam-obs', 'cam-1', 'cam-1', null]);
  });
});

function fakeMedia(cameras: Camera[]) {
  const stops: string[] = [];
  const track = (deviceId: string) => ({ stop: () => stops.push(deviceId), getSettings: () => ({ deviceId }) });
  const streamOf = (deviceId: string) => {
    const t = track(deviceId);
    return { getTracks: () => [t], getVideoTracks: () => [t] } as unknown as MediaStream;
  };
  let answer: (c: MediaStreamConstraints) => Promise<MediaStream> = async (c) =>
    streamOf(((c.video as MediaTrackConstraints).deviceId as { exact: string } | undefined)?.exact ?? 'default');
  const media = {
    enumerateDevices: vi.fn(async () => cameras.map((c) => ({ ...c, kind: 'videoinput', groupId: '' }))),
    getUserMedia: vi.fn((c: MediaStreamConstraints) => answer(c)),
  };
  return { media, stops, streamOf, answerWith: (fn: typeof answer) => (answer = fn) };
}

describe('the webcam widget', () => {
  beforeEach(() => {
    useSettingsStore.setState({ webcamDeviceId: '', webcamAutoStart: false });
    Object.defineProperty(HTMLMediaElement.prototype, 'srcObject', { configurable: true, set() {}, get: () => null });
  });
  afterEach(async () => {
    await unmountAll();
    vi.unstubAllGlobals();
  });

  const withMedia = (media: unknown) => vi.stubGlobal('navigator', { ...navigator, mediaDevices: media });

  it('starts on a press, shows the live picture, switches cameras saving the choice, and stops', async () => {
    const fake = fakeMedia([BUILT_IN, OBS]);
    withMedia(fake.media);
    const view = await mount(<WebcamWidget />);
    expect(view.host.querySelector('[aria-label="Start camera preview"]')?.textContent).toBe('Camera offClick to preview');
    await click(view.host.querySelector('[aria-label="Start camera preview"]'));
    await vi.waitFor(() => expect(view.host.querySelector('[data-state="active"]')).not.toBeNull());
    expect(fake.media.getUserMedia).toHaveBeenLastCalledWith(videoConstraints('cam-obs'));
    await settle(() => view.host.querySelector('[data-state="active"]')!.dispatchEvent(new Event('pointerover', { bubbles: true })));
    await settle(() => (view.host.querySelector('[data-state="active"]') as HTMLElement).focus());
    await click(view.host.querySelector('[title="Switch camera"]'));
    await vi.waitFor(() => expect(fake.media.getUserMedia).toHaveBeenLastCalledWith(videoConstraints('cam-1')));
    expect(useSettingsStore.getState().webcamDeviceId).toBe('cam-1');
    expect(fake.stops).toEqual(['cam-obs']);
    await vi.waitFor(() => expect(view.host.querySelector('[title="Stop camera"]')).not.toBeNull());
    await click(view.host.querySelector('[title="Stop camera"]'));
    expect(fake.stops).toEqual(['cam-obs', 'cam-1']);
    expect(view.text('[aria-label="Start camera preview"]')).toContain('Camera off');
  });

  it.each([
    ['NotAllowedError', 'Camera access is blocked'],
    ['NotFoundError', 'No camera found'],
  ])('after a %s says "%s" and offers a retry', async (name, text) => {
    const fake = fakeMedia([]);
    fake.answerWith(async () => Promise.reject(new DOMException('no', name)));
    withMedia(fake.media);
    useSettingsStore.setState({ webcamAutoStart: true });
    const view = await mount(<WebcamWidget />);
    await vi.waitFor(() => expect(view.text('[data-state]')).toBe(text));
    expect(fake.media.getUserMedia).toHaveBeenCalledWith(videoConstraints(null));
    expect(view.text('button')).toBe('Retry');
  });

  it('stops a stream that arrives after the view has gone', async () => {
    const fake = fakeMedia([BUILT_IN]);
    let arrive!: (s: MediaStream) => void;
    fake.answerWith(() => new Promise((resolve) => (arrive = resolve)));
    withMedia(fake.media);
    useSettingsStore.setState({ webcamAutoStart: true });
    await mount(<WebcamWidget />);
    await vi.waitFor(() => expect(fake.media.getUserMedia).toHaveBeenCalled());
    await unmountAll();
    await settle(() => arrive(fake.streamOf('cam-1')));
    expect(fake.stops).toEqual(['cam-1']);
  });
});
