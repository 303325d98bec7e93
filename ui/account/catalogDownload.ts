// The program's one catalogue download. Two downloads at once would interleave their backups and
// replace the catalogue twice, so every caller goes through `runCatalogDownload`: while one runs
// (its caller's follow-up included) a second call starts nothing and waits for the first one's
// result. Its busy state and its status line live here, outside any screen, so that a screen
// left and shown again finds them as they are.
//
// The download is one of the works that replace "app.db" (ui/db/replacement.ts): while it runs no
// restore or import starts, and it waits for one that runs.
import { create } from 'zustand';
import { runAsCatalogueDownload, waitForDatabaseReplacement } from '../db/replacement';
import { translate } from '../i18n/translate';
import { downloadDatabase, type DownloadResult, type ProgressListener } from './downloadDatabase';

export interface CatalogDownloadState {
  /** A download, or its caller's follow-up, is running (or waiting for a restore to end). */
  running: boolean;
  /** The last progress line of the running download, then the closing line of its caller. */
  status: string;
}

export const useCatalogDownload = create<CatalogDownloadState>()(() => ({ running: false, status: '' }));

export interface CatalogDownloadRun {
  /** Each progress line, as it comes (also kept as the status line). */
  onProgress?: ProgressListener;
  /**
   * The caller's follow-up, still within the busy state; answers the closing status line. It
   * must not throw: what fails in it is the caller's to log and to word.
   */
  finish?: (result: DownloadResult) => Promise<string>;
}

let current: Promise<DownloadResult> | null = null;

/** True while a download runs (also read outside components). */
export function isCatalogDownloadRunning(): boolean {
  return current !== null;
}

/** Clears the status line left by a download that has ended; a running one keeps its line. */
export function clearEndedCatalogDownloadStatus(): void {
  if (current === null) useCatalogDownload.setState({ status: '' });
}

async function run(options: CatalogDownloadRun): Promise<DownloadResult> {
  useCatalogDownload.setState({ running: true, status: '' });
  try {
    await waitForDatabaseReplacement(() => {
      const line = translate('desktop.sync.waiting_restore', 'Esperando a que termine la restauración...');
      useCatalogDownload.setState({ status: line });
      options.onProgress?.(line);
    });
    const result = await downloadDatabase((line) => {
      useCatalogDownload.setState({ status: line });
      options.onProgress?.(line);
    });
    if (options.finish) useCatalogDownload.setState({ status: await options.finish(result) });
    return result;
  } finally {
    current = null;
    useCatalogDownload.setState({ running: false });
  }
}

/**
 * Downloads the catalogue (`downloadDatabase`) and runs the caller's follow-up, unless a download
 * runs already: then nothing starts, and the answer is the running download's result (its
 * follow-up is its own caller's). While a restore or an import runs, the download waits for it.
 */
export function runCatalogDownload(options: CatalogDownloadRun = {}): Promise<DownloadResult> {
  current ??= runAsCatalogueDownload(() => run(options));
  return current;
}
