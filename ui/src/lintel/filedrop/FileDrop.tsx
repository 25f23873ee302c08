// The file drop: staged files, offered to a phone through the core's share and its QR code.
import { Box, Check, Code, Film, FileText, FileType, Music, Trash2, Upload, Wifi, X } from 'lucide-react';
import { m, useAnimationControls } from 'motion/react';
import { useState } from 'react';
import { create } from 'zustand';

import { call } from '../../bridge/commands';
import { ThemeColors, ThemeFonts } from '../../shared/theme';
import { useFileDropStore, type StagedFile } from '../../stores/lintel';
import { fileIcon, fileKind, files, hasThumbnail, thumbnailUrl } from './logic';

const GREEN = '#30D158';
const BLUE = '#0A84FF';
const RED = '#FF3B30';

// The last failed send's text stays until the next send, closed panel or not.
const useSendError = create<{ error: string | null }>()(() => ({ error: null }));
export const resetSendError = () => useSendError.setState({ error: null });

const textOf = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

function FileGlyph({ file }: { file: StagedFile }) {
  const [broken, setBroken] = useState(false);
  if (hasThumbnail(file.name) && !broken) {
    return (
      <img data-thumbnail src={thumbnailUrl(file.path)} alt="" onError={() => setBroken(true)}
        className="size-7 shrink-0 rounded-md object-cover" />
    );
  }
  return <FileIcon name={file.name} />;
}

function FileIcon({ name }: { name: string }) {
  const icon = fileIcon(name);
  const { colour } = fileKind(name);
  const props = { size: 14, color: colour };
  const glyph = typeof icon === 'object' ? (
    <span className="font-semibold" style={{ fontSize: 7, color: colour, fontFamily: ThemeFonts.mono }}>{icon.label}</span>
  ) : icon === 'pdf' ? <FileType {...props} />
    : icon === 'video' ? <Film {...props} />
    : icon === 'audio' ? <Music {...props} />
    : icon === 'archive' ? <Box {...props} />
    : icon === 'code' ? <Code {...props} />
    : <FileText {...props} />;
  return (
    <span data-icon={typeof icon === 'object' ? icon.label : icon}
      className="flex size-7 shrink-0 items-center justify-center rounded-md" style={{ background: `${colour}1f` }}>
      {glyph}
    </span>
  );
}

function Confirm({ question, onYes, onNo }: { question: string; onYes(): void; onNo(): void }) {
  return (
    <span className="flex items-center gap-2" style={{ fontSize: 10, color: ThemeColors.t1 }}>
      {question}
      <button type="button" onClick={onNo}>Cancel</button>
      <button type="button" style={{ color: RED }} onClick={onYes}>Clear</button>
    </span>
  );
}

function DropZone() {
  return (
    <div data-view="dropzone" className="relative flex h-full flex-col items-center justify-center gap-1.5">
      <m.div aria-hidden className="absolute inset-1 rounded-2xl"
        style={{ border: '1.5px dashed rgba(255,255,255,0.18)' }}
        animate={{ opacity: [0.5, 1, 0.5] }} transition={{ duration: 2.4, repeat: Infinity }} />
      <div className="relative flex size-12 items-center justify-center">
        {[0, 1].map((ring) => (
          <m.span key={ring} aria-hidden className="absolute inset-0 rounded-full"
            style={{ border: `1px solid ${BLUE}` }}
            animate={{ scale: [1, 1.6], opacity: [0.5, 0] }}
            transition={{ duration: 2, repeat: Infinity, delay: ring, ease: 'easeOut' }} />
        ))}
        <Upload size={20} color={BLUE} />
      </div>
      <div style={{ fontSize: 12, color: ThemeColors.t0 }}>Drop files to share</div>
      <div style={{ fontSize: 10, color: ThemeColors.t2 }}>Any file type · any nearby device</div>
    </div>
  );
}

function FileRows({ list, removable }: { list: StagedFile[]; removable: boolean }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-1 overflow-y-auto">
      {list.map((file) => (
        <div key={file.path} data-file={file.name} className="flex items-center gap-2 rounded-lg px-1.5 py-1"
          style={{ background: ThemeColors.bg2 }}>
          <FileGlyph file={file} />
          <span className="min-w-0 flex-1 truncate" style={{ fontSize: 11, color: ThemeColors.t0 }}>{file.name}</span>
          {removable && (
            <button type="button" aria-label={`Remove ${file.name}`}
              onClick={() => useFileDropStore.getState().removeFile(file.path)}>
              <X size={11} color={ThemeColors.t2} />
            </button>
          )}
        </div>
      ))}
    </div>
  );
}

async function stopThen(then: () => void) {
  try {
    await call('stop_file_server');
  } catch {
    // The view moves on either way.
  }
  then();
}

function Tray({ list }: { list: StagedFile[] }) {
  const [confirming, setConfirming] = useState(false);
  const [sending, setSending] = useState(false);
  const press = useAnimationControls();
  const send = async () => {
    if (sending) return;
    setSending(true);
    await press.start({ scale: [1, 0.95, 1], transition: { duration: 0.18 } }).catch(() => {});
    useSendError.setState({ error: null });
    try {
      const info = await call('start_file_server', { paths: list.map((f) => f.path) });
      const store = useFileDropStore.getState();
      store.setServerInfo(info.url, info.qr_base64);
      store.setStatus('serving');
    } catch (err) {
      useSendError.setState({ error: textOf(err) });
    } finally {
      setSending(false);
    }
  };
  return (
    <div data-view="tray" className="flex h-full flex-col gap-1.5">
      <div className="flex items-center gap-2 px-1">
        <span style={{ fontSize: 12, fontWeight: 600, color: ThemeColors.t0 }}>{files(list.length)} staged</span>
        <span className="flex-1" />
        {confirming ? (
          <Confirm question="Clear all?" onNo={() => setConfirming(false)}
            onYes={() => void stopThen(() => useFileDropStore.getState().reset())} />
        ) : (
          <button type="button" aria-label="Clear all" onClick={() => setConfirming(true)}>
            <Trash2 size={12} color={ThemeColors.t2} />
          </button>
        )}
      </div>
      <FileRows list={list} removable />
      <m.button type="button" animate={press} onClick={() => void send()} aria-busy={sending}
        className="relative flex items-center justify-center gap-1.5 overflow-hidden rounded-lg py-1.5 font-semibold"
        style={{ fontSize: 12, color: '#fff', background: BLUE }}>
        {sending ? (
          <>
            <m.span aria-hidden className="absolute inset-y-0 w-1/3"
              style={{ background: 'linear-gradient(90deg, transparent, rgba(255,255,255,0.35), transparent)' }}
              animate={{ left: ['-35%', '100%'] }} transition={{ duration: 1, repeat: Infinity, ease: 'linear' }} />
            <Wifi size={12} />
            Starting…
          </>
        ) : (
          'Send via QR'
        )}
      </m.button>
    </div>
  );
}

function QrView({ list, url, qr }: { list: StagedFile[]; url: string; qr: string }) {
  return (
    <div data-view="qr" className="flex h-full gap-3 px-1">
      <div className="flex shrink-0 flex-col items-center gap-1.5">
        <div className="rounded-xl p-1.5" style={{ background: 'rgba(10,132,255,0.12)', boxShadow: `0 0 18px rgba(10,132,255,0.35)` }}>
          {/* An image only: the core's SVG never becomes markup of the page. */}
          <img data-qr src={`data:image/svg+xml;base64,${qr}`} alt="QR code of the share" width={110} height={110} />
        </div>
        <div className="flex items-center gap-1" style={{ fontSize: 10, color: ThemeColors.t1 }}>
          {[0, 1, 2].map((dot) => (
            <m.span key={dot} className="inline-block size-1 rounded-full" style={{ background: BLUE }}
              animate={{ opacity: [0.3, 1, 0.3] }} transition={{ duration: 1.2, repeat: Infinity, delay: dot * 0.2 }} />
          ))}
          <span className="ml-1">Scan to receive</span>
        </div>
      </div>
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="truncate" style={{ fontSize: 8, color: ThemeColors.t2, fontFamily: ThemeFonts.mono }}>{url}</div>
        <div style={{ fontSize: 11, fontWeight: 600, color: ThemeColors.t0 }}>{files(list.length)} ready</div>
        <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto">
          {list.map((file) => (
            <div key={file.path} className="flex items-center gap-1.5" style={{ fontSize: 10, color: ThemeColors.t1 }}>
              <span className="inline-block size-1.5 shrink-0 rounded-full" style={{ background: fileKind(file.name).colour }} />
              <span className="truncate">{file.name}</span>
            </div>
          ))}
        </div>
        <button type="button" className="self-start rounded-md px-2 py-0.5" style={{ fontSize: 10, color: ThemeColors.t1, background: ThemeColors.bg3 }}
          onClick={() => void stopThen(() => useFileDropStore.getState().setStatus('idle'))}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function ConnectedView({ list, device }: { list: StagedFile[]; device: string }) {
  const [confirming, setConfirming] = useState(false);
  return (
    <div data-view="connected" className="flex h-full flex-col gap-1.5">
      <div className="flex items-center gap-2 rounded-lg px-2 py-1.5" style={{ background: `${GREEN}1f` }}>
        <span className="flex size-5 items-center justify-center rounded-full" style={{ background: GREEN }}>
          <Check size={12} color="#000" />
        </span>
        <div className="min-w-0">
          {/* The device's text comes from the network: text only. */}
          <div className="truncate" style={{ fontSize: 12, fontWeight: 600, color: GREEN }}>{device}</div>
          <div style={{ fontSize: 9, color: ThemeColors.t1 }}>Connected · tap a file on your phone to download</div>
        </div>
      </div>
      <FileRows list={list} removable={false} />
      <div className="flex justify-end px-1">
        {confirming ? (
          <Confirm question={`Remove ${files(list.length)} from tray?`} onNo={() => setConfirming(false)}
            onYes={() => void stopThen(() => useFileDropStore.getState().reset())} />
        ) : (
          <button type="button" style={{ fontSize: 10, color: ThemeColors.t1 }} onClick={() => setConfirming(true)}>
            Clear tray
          </button>
        )}
      </div>
    </div>
  );
}

export function FileDrop() {
  const { files: list, status, serverUrl, qrBase64, connectedDevice } = useFileDropStore();
  const error = useSendError((s) => s.error);
  const view =
    list.length === 0 ? <DropZone />
    : status === 'idle' ? <Tray list={list} />
    : status === 'serving' && serverUrl && qrBase64 ? <QrView list={list} url={serverUrl} qr={qrBase64} />
    : status === 'connected' && connectedDevice ? <ConnectedView list={list} device={connectedDevice} />
    : <Tray list={list} />;
  return (
    <div className="flex h-full flex-col gap-1.5">
      {error && (
        <div role="alert" className="truncate rounded-md px-2 py-1" style={{ fontSize: 10, color: '#fff', background: RED }}>
          {error}
        </div>
      )}
      <div className="min-h-0 flex-1">{view}</div>
    </div>
  );
}
