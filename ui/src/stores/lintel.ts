// The lintel page's own state in memory: what is open, the level displays, staged files.
import { create } from 'zustand';

import type { ModuleId } from '../lintel/modules';

export interface LintelUiState {
  isExpanded: boolean;
  activeModule: ModuleId | null;
  volumeHudActive: boolean;
  volumeHudLevel: number;
  brightnessHudActive: boolean;
  brightnessHudLevel: number;
  setExpanded(isExpanded: boolean): void;
  setActiveModule(activeModule: ModuleId | null): void;
  showVolumeHud(level: number): void;
  hideVolumeHud(): void;
  showBrightnessHud(level: number): void;
  hideBrightnessHud(): void;
}

export const createLintelUiStore = () =>
  create<LintelUiState>()((set) => ({
    isExpanded: false,
    activeModule: null,
    volumeHudActive: false,
    volumeHudLevel: 0,
    brightnessHudActive: false,
    brightnessHudLevel: 50,
    setExpanded: (isExpanded) => set({ isExpanded }),
    setActiveModule: (activeModule) => set({ activeModule }),
    showVolumeHud: (level) => set({ volumeHudActive: true, volumeHudLevel: level }),
    hideVolumeHud: () => set({ volumeHudActive: false }),
    showBrightnessHud: (level) => set({ brightnessHudActive: true, brightnessHudLevel: level }),
    hideBrightnessHud: () => set({ brightnessHudActive: false }),
  }));

export const useLintelUiStore = createLintelUiStore();

export interface StagedFile {
  path: string;
  name: string;
  sizeBytes: number;
  sizeLabel: string;
}

export type FileDropStatus = 'idle' | 'serving' | 'connected';

interface FileDropData {
  files: StagedFile[];
  status: FileDropStatus;
  serverUrl: string | null;
  qrBase64: string | null;
  connectedDevice: string | null;
}

export interface FileDropState extends FileDropData {
  addFiles(paths: string[]): void;
  removeFile(path: string): void;
  setServerInfo(serverUrl: string, qrBase64: string): void;
  setStatus(status: FileDropStatus): void;
  setConnectedDevice(connectedDevice: string | null): void;
  reset(): void;
}

const FILE_DROP_START: FileDropData = {
  files: [],
  status: 'idle',
  serverUrl: null,
  qrBase64: null,
  connectedDevice: null,
};

export const fileName = (path: string) => path.replaceAll('\\', '/').split('/').pop() ?? path;

export const createFileDropStore = () =>
  create<FileDropState>()((set, get) => ({
    ...FILE_DROP_START,
    addFiles: (paths) => {
      const staged = new Set(get().files.map((file) => file.path));
      const added: StagedFile[] = [];
      for (const path of paths) {
        if (staged.has(path)) continue;
        staged.add(path);
        added.push({ path, name: fileName(path), sizeBytes: 0, sizeLabel: '' });
      }
      if (added.length > 0) set({ files: [...get().files, ...added] });
    },
    removeFile: (path) => set({ files: get().files.filter((file) => file.path !== path) }),
    setServerInfo: (serverUrl, qrBase64) => set({ serverUrl, qrBase64 }),
    setStatus: (status) => set({ status }),
    setConnectedDevice: (connectedDevice) => set({ connectedDevice }),
    reset: () => set(FILE_DROP_START),
  }));

export const useFileDropStore = createFileDropStore();
