// The shell's self-updater: a check answers the newer release, which downloads, installs and
// restarts the program; the core holds each found update until it is closed.
import { call, type Call, type DownloadEvent, type UpdateMetadata } from './commands';
import { Channel } from './core';

export class Update {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | null;
  readonly body: string;

  constructor(
    metadata: UpdateMetadata,
    private readonly caller: Call = call,
  ) {
    this.rid = metadata.rid;
    this.version = metadata.version;
    this.currentVersion = metadata.currentVersion;
    this.date = metadata.date;
    this.body = metadata.body;
  }

  /** Resolves once installed; the program then restarts into the new version. */
  async downloadAndInstall(onEvent: (event: DownloadEvent) => void = () => {}): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    await this.caller('plugin:updater|download_and_install', { rid: this.rid, onEvent: channel });
  }

  /** Lets the core forget this update. */
  async close(): Promise<void> {
    await this.caller('plugin:resources|close', { rid: this.rid });
  }
}

/** The newer release, or null when the program is up to date. */
export async function checkForUpdate(caller: Call = call): Promise<Update | null> {
  const metadata = await caller('plugin:updater|check');
  return metadata ? new Update(metadata, caller) : null;
}
