// The file drop module's part of the lintel page: what stages files, the share's first visitor,
// and the nav's dot for staged files.
import { useEffect } from 'react';

import { deferred } from '../../shared/deferred';
import { useEvent } from '../../shared/useEvent';
import { useFileDropStore } from '../../stores/lintel';
import type { ModuleEventsProps } from '../modules';
import { deviceLabel } from './logic';

export const FileDrop = deferred('The file drop', () => import('./FileDrop').then((m) => m.FileDrop));

/** Stages dropped paths while the panel is closed too, and opens it for files dragged over. */
export function FileDropEvents({ open }: ModuleEventsProps) {
  useEvent<unknown>('filedrop://dropped', (paths) => {
    if (Array.isArray(paths)) {
      useFileDropStore.getState().addFiles(paths.filter((p): p is string => typeof p === 'string'));
    }
  });
  // The window takes file drags before the page sees them, and says so with this event.
  useEvent('window://file-drag-enter', open);
  useEffect(() => {
    const onDragEnter = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes('Files')) open();
    };
    window.addEventListener('dragenter', onDragEnter);
    return () => window.removeEventListener('dragenter', onDragEnter);
  }, [open]);
  // Heard while the panel is closed too: the phone connects whether or not the lintel is open.
  useEvent<unknown>('file-server-connection', (agent) => {
    const store = useFileDropStore.getState();
    if (store.status !== 'serving') return;
    store.setConnectedDevice(deviceLabel(typeof agent === 'string' ? agent : ''));
    store.setStatus('connected');
  });
  return null;
}

export const useStagedFilesDot = () => (useFileDropStore((s) => s.files.length > 0) ? '#FF9500' : null);
