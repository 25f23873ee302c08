// The camera preview: a button while off, the mirrored live picture while on.
import { Camera, CameraOff, FlipHorizontal2, SwitchCamera, X } from 'lucide-react';
import { AnimatePresence, m } from 'motion/react';
import { useEffect, useRef, useState } from 'react';

import { ThemeColors, ThemeTextSizes } from '../../shared/theme';
import { Card } from '../Card';
import { useWebcam } from './useWebcam';
import './webcam.css';

const TEAL = '#5AC8FA';

function Brackets() {
  return (
    <>
      {(['left-2 top-2 border-l border-t', 'right-2 top-2 border-r border-t', 'left-2 bottom-2 border-l border-b', 'right-2 bottom-2 border-r border-b'] as const).map((c) => (
        <span key={c} className={`cam-bracket absolute ${c}`} style={{ width: 12, height: 12, borderRadius: 2 }} />
      ))}
    </>
  );
}

const small = { fontSize: ThemeTextSizes.xs, color: ThemeColors.t2 };

export default function WebcamWidget() {
  const cam = useWebcam();
  const [mirrored, setMirrored] = useState(true);
  const [shown, setShown] = useState(false);
  const video = useRef<HTMLVideoElement>(null);

  useEffect(() => {
    if (video.current) video.current.srcObject = cam.stream;
  }, [cam.stream, cam.status]);

  if (cam.status === 'idle' || cam.status === 'requesting') {
    const idle = cam.status === 'idle';
    return (
      <Card widget="webcam" style={{ padding: 0 }}>
        <button
          type="button"
          aria-label="Start camera preview"
          disabled={!idle}
          data-state={cam.status}
          onClick={() => void cam.start()}
          className="cam-card relative flex h-full w-full flex-col items-center justify-center"
          style={{ gap: 4 }}
        >
          <Brackets />
          <Camera size={18} color={ThemeColors.t1} />
          {idle ? (
            <>
              <span style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}>Camera off</span>
              <span style={small}>Click to preview</span>
            </>
          ) : (
            <span style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}>Starting…</span>
          )}
        </button>
      </Card>
    );
  }
  if (cam.status === 'denied' || cam.status === 'error') {
    return (
      <Card widget="webcam" style={{ alignItems: 'center', justifyContent: 'center', gap: 5 }}>
        <CameraOff size={18} color={ThemeColors.t2} />
        <span data-state={cam.status} style={{ fontSize: ThemeTextSizes.sm, color: ThemeColors.t1 }}>
          {cam.status === 'denied' ? 'Camera access is blocked' : 'No camera found'}
        </span>
        <button type="button" onClick={() => void cam.start()} style={{ fontSize: ThemeTextSizes.xs, color: TEAL }}>
          Retry
        </button>
      </Card>
    );
  }
  return (
    <Card widget="webcam" style={{ padding: 0, background: '#000' }}>
      <div
        className="relative h-full w-full"
        data-state="active"
        tabIndex={-1}
        onPointerEnter={() => setShown(true)}
        onPointerLeave={() => setShown(false)}
        onFocus={() => setShown(true)}
        onBlur={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setShown(false);
        }}
      >
        <video
          ref={video}
          autoPlay
          muted
          playsInline
          data-mirrored={mirrored}
          className="absolute inset-0 h-full w-full object-cover"
          style={{ transform: mirrored ? 'scaleX(-1)' : undefined }}
        />
        <span className="absolute flex items-center rounded-full" style={{ left: 8, top: 8, gap: 4, padding: '2px 6px', background: 'rgba(0,0,0,0.5)', fontSize: ThemeTextSizes.label, fontWeight: 700, letterSpacing: '0.1em', color: '#fff' }}>
          <span className="cam-live rounded-full" style={{ width: 5, height: 5, background: '#FF453A' }} />
          LIVE
        </span>
        <AnimatePresence>
          {shown && (
            <m.div
              className="absolute inset-x-0 flex justify-center"
              style={{ bottom: 8, gap: 6 }}
              initial={{ opacity: 0, y: 6 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: 6 }}
              transition={{ duration: 0.18 }}
            >
              <RoundButton title={mirrored ? 'Unmirror' : 'Mirror'} onClick={() => setMirrored((m) => !m)}>
                <FlipHorizontal2 size={12} />
              </RoundButton>
              {cam.cameras.length > 1 && (
                <RoundButton title="Switch camera" onClick={cam.next}>
                  <SwitchCamera size={12} />
                </RoundButton>
              )}
              <RoundButton title="Stop camera" onClick={cam.stop}>
                <X size={12} />
              </RoundButton>
            </m.div>
          )}
        </AnimatePresence>
      </div>
    </Card>
  );
}

function RoundButton({ title, onClick, children }: { title: string; onClick(): void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onClick}
      className="flex items-center justify-center rounded-full"
      style={{ width: 26, height: 26, background: 'rgba(0,0,0,0.55)', color: '#fff', backdropFilter: 'blur(6px)' }}
    >
      {children}
    </button>
  );
}
