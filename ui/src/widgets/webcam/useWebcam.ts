import { useCallback, useEffect, useRef, useState } from 'react';

import { useSettingsStore } from '../../stores/settings';
import { useIsPreview } from '../preview';
import { chooseCamera, listCameras, nextCamera, videoConstraints, type Camera, type CameraStatus } from './camera';

const stopAll = (stream: MediaStream | null) => stream?.getTracks().forEach((t) => t.stop());

export interface Webcam {
  status: CameraStatus;
  cameras: Camera[];
  inUse: string;
  stream: MediaStream | null;
  start(deviceId?: string): Promise<void>;
  stop(): void;
  switchTo(deviceId: string): void;
  next(): void;
}

export function useWebcam(media: MediaDevices | undefined = globalThis.navigator?.mediaDevices): Webcam {
  const preview = useIsPreview();
  const [status, setStatus] = useState<CameraStatus>('idle');
  const [cameras, setCameras] = useState<Camera[]>([]);
  const [inUse, setInUse] = useState('');
  const [stream, setStream] = useState<MediaStream | null>(null);
  const mounted = useRef(true);
  const streamRef = useRef<MediaStream | null>(null);
  const camerasRef = useRef<Camera[]>([]);
  // Bumped by every start and stop, so that a start overtaken by another changes nothing.
  const attempt = useRef(0);

  const stop = useCallback(() => {
    attempt.current++;
    stopAll(streamRef.current);
    streamRef.current = null;
    setStream(null);
    setStatus('idle');
  }, []);

  const start = useCallback(
    async (deviceId?: string) => {
      if (preview || !media) {
        if (!media && !preview) setStatus('error');
        return;
      }
      const mine = ++attempt.current;
      stopAll(streamRef.current);
      streamRef.current = null;
      setStatus('requesting');
      let known = camerasRef.current;
      if (known.length === 0) known = await listCameras(media);
      const chosen = chooseCamera(known, useSettingsStore.getState().webcamDeviceId, deviceId);
      let got: MediaStream;
      try {
        got = await media.getUserMedia(videoConstraints(chosen));
      } catch (err) {
        if (mounted.current && mine === attempt.current) {
          setStatus(err instanceof DOMException && err.name === 'NotAllowedError' ? 'denied' : 'error');
        }
        return;
      }
      if (!mounted.current || mine !== attempt.current) {
        stopAll(got);
        return;
      }
      streamRef.current = got;
      setStream(got);
      setInUse(got.getVideoTracks()[0]?.getSettings().deviceId ?? chosen ?? '');
      // Labels and ids are readable once access is granted.
      const listed = await listCameras(media);
      if (!mounted.current || mine !== attempt.current) return;
      camerasRef.current = listed;
      setCameras(listed);
      setStatus('active');
    },
    [media, preview],
  );

  const switchTo = useCallback(
    (deviceId: string) => {
      stop();
      useSettingsStore.getState().setWebcamDeviceId(deviceId);
      void start(deviceId);
    },
    [start, stop],
  );

  useEffect(() => {
    mounted.current = true;
    if (!preview && useSettingsStore.getState().webcamAutoStart) void start();
    return () => {
      mounted.current = false;
      attempt.current++;
      stopAll(streamRef.current);
      streamRef.current = null;
    };
  }, [preview, start]);

  return {
    status,
    cameras,
    inUse,
    stream,
    start,
    stop,
    switchTo,
    next: () => {
      const id = nextCamera(cameras, inUse);
      if (cameras.length > 1 && id) switchTo(id);
    },
  };
}
