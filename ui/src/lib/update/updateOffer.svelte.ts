// The update offer: one check when the page starts, then, on the user's request, download,
// install and restart. A failed check stays invisible; a failed install shows and can be retried.
import { errorText, type Unlisten } from '../ipc/client';
import { checkUpdate, downloadAndInstallUpdate, onUpdateProgress, relaunch } from '../ipc/shell';
import type { UpdateProgressReport } from '../ipc/wire';

export type UpdateStatus = 'idle' | 'downloading' | 'installing' | 'error';

export interface UpdateInfo {
  latestVersion: string;
}

export interface UpdateProgress {
  downloaded: number;
  contentLength: number | null;
}

const NO_PENDING_UPDATE = '설치할 업데이트가 없습니다. 먼저 checkForUpdate()를 호출하세요.';

/** Whole percent of the download, at most 100; null while the length is unknown or 0. */
export function updatePercent(progress: UpdateProgress | null): number | null {
  if (!progress || !progress.contentLength) return null;
  return Math.min(100, Math.round((progress.downloaded / progress.contentLength) * 100));
}

export function updateBusy(status: UpdateStatus): boolean {
  return status === 'downloading' || status === 'installing';
}

export class UpdateOffer {
  updateInfo = $state<UpdateInfo | null>(null);
  updateStatus = $state<UpdateStatus>('idle');
  updateProgress = $state<UpdateProgress | null>(null);
  #handle: number | null = null;

  /** The check of the page's start. */
  async init(): Promise<void> {
    this.updateInfo = await this.checkForUpdate();
  }

  async checkForUpdate(): Promise<UpdateInfo | null> {
    // The facility keeps one offer at a time and drops the earlier one when it is asked again, so
    // releasing is forgetting the handle here.
    this.#handle = null;
    try {
      const update = await checkUpdate();
      if (!update) return null;
      if (typeof update.handle !== 'number' || typeof update.version !== 'string' || !update.version)
        throw `unexpected reply ${JSON.stringify(update)}`;
      this.#handle = update.handle;
      return { latestVersion: update.version };
    } catch (failure) {
      console.warn('[updater] version check failed:', errorText(failure));
      return null;
    }
  }

  async installUpdate(): Promise<void> {
    if (updateBusy(this.updateStatus)) return;
    this.updateStatus = 'downloading';
    this.updateProgress = { downloaded: 0, contentLength: null };
    let unlisten: Unlisten | undefined;
    try {
      const handle = this.#handle;
      if (handle === null) throw new Error(NO_PENDING_UPDATE);
      const record: UpdateProgress = { downloaded: 0, contentLength: null };
      // Subscribed before the download starts, so that its first report cannot be missed.
      unlisten = await onUpdateProgress((report: UpdateProgressReport) => {
        if (report?.handle !== handle) return;
        if (report.event === 'Started') {
          record.contentLength = report.content_length ?? null;
          record.downloaded = 0;
        } else if (report.event === 'Progress') {
          record.downloaded += report.chunk_length;
        } else if (report.event !== 'Finished') {
          return;
        }
        this.#publish(record);
      });
      await downloadAndInstallUpdate(handle);
      await relaunch();
      // The restart replaces the page; still being here means it has not happened yet.
      this.updateStatus = 'installing';
    } catch (failure) {
      console.error('[updater] update failed:', errorText(failure));
      this.updateStatus = 'error';
    } finally {
      unlisten?.();
    }
  }

  #publish(record: UpdateProgress): void {
    this.updateProgress = { ...record };
    if (record.contentLength && record.downloaded >= record.contentLength && this.updateStatus === 'downloading')
      this.updateStatus = 'installing';
  }
}

export const updateOffer = new UpdateOffer();
