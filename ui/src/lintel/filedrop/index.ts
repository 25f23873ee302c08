// The file drop module's part of the lintel page: what stages files, and the nav's dot for them.
import { useEffect } from 'react';

import { useEvent } from '../../shared/useEvent';
import { useFileDropStore } from '../../stores/lintel';
import type { ModuleEventsProps } from '../modules';

/** Stages dropped paths while the panel is closed too, and opens it for files dragged over. */
export function FileDropEvents({ open }: ModuleEventsProps) {
  useEvent<unknown>('filedrop://dropped', (paths) => {
    if (Array.isArray(paths)) {
      useFileDropStore.getState().addFiles(paths.filter((p): p is string => typeof p === 'string'));
    }
  });
  useEffect(() => {
    const onDragEnter = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes('Files')) open();
    };
    window.addEventListener('dragenter', onDragEnter);
    return () => window.removeEventListener('dragenter', onDragEnter);
  }, [open]);
  return null;
}

export const useStagedFilesDot = () => (useFileDropStore((s) => s.files.length > 0) ? '#FF9500' : null);
