// The program's one catalogue download. Two downloads at once would interleave their backups and
// replace the catalogue twice, so every caller goes through `runCatalogDownload`: while one runs
// (its caller's follow-up included) a second call starts nothing and waits for the first one's
// result. Its busy state and its status line live here, outside any screen, so that a screen
// left and shown again finds them as they are.
//
// The other work that puts another database in the place of "app.db" or rewrites it wholesale (a
// restore from a local copy or from the server, the import of the older product's database) goes
// through `runDatabaseReplacement`: it is refused while a download runs, one runs at a time, and
// a download asked for meanwhile waits for it to end.
import { create } from 'zustand';
import { translate } from '../i18n/translate';
import { downloadDatabase, type DownloadResult, type ProgressListener } from './downloadDatabase';

export interface CatalogDownloadState {
  /** A download, or its caller's follow-up, is running (or waiting for a restore to end). */
  running: boolean;
  /** The last progress line of the running download, then the closing line of its caller. */
  status: string;
  /** A restore or an import is replacing or rewriting "app.db". */
  replacing: boolean;
}

export const useCatalogDownload = create<CatalogDownloadState>()(() => ({ running: false, status: '', replacing: false }));

export const DOWNLOAD_RUNNING = 'Hay una descarga del catálogo en curso: esperá a que termine.';
export const REPLACEMENT_RUNNING = 'Hay una restauración o una importación en curso: esperá a que termine.';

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
let replacement: Promise<unknown> | null = null;

/** True while a download runs (also read outside components). */
export function isCatalogDownloadRunning(): boolean {
  return current !== null;
}

/** True while a restore or an import replaces or rewrites "app.db". */
export function isDatabaseReplacementRunning(): boolean {
  return replacement !== null;
}

/** Clears the status line left by a download that has ended; a running one keeps its line. */
export function clearEndedCatalogDownloadStatus(): void {
  if (current === null) useCatalogDownload.setState({ status: '' });
}

async function run(options: CatalogDownloadRun): Promise<DownloadResult> {
  useCatalogDownload.setState({ running: true, status: '' });
  try {
    while (replacement !== null) {
      const line = translate('desktop.sync.waiting_restore', 'Esperando a que termine la restauración...');
      useCatalogDownload.setState({ status: line });
      options.onProgress?.(line);
      await replacement.catch(() => undefined);
    }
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
  current ??= run(options);
  return current;
}

/**
 * Runs work that replaces or rewrites "app.db" (a restore, an import). Refused, before anything
 * is done, while the catalogue download runs or another such work runs; a download asked for
 * while it runs waits for its end.
 */
export function runDatabaseReplacement<T>(work: () => Promise<T>): Promise<T> {
  if (current !== null) return Promise.reject(new Error(DOWNLOAD_RUNNING));
  if (replacement !== null) return Promise.reject(new Error(REPLACEMENT_RUNNING));
  // The work starts after the lock is taken, so that its end always finds the lock to release.
  const running = Promise.resolve().then(async () => {
    try {
      return await work();
    } finally {
      replacement = null;
      useCatalogDownload.setState({ replacing: false });
    }
  });
  replacement = running;
  useCatalogDownload.setState({ replacing: true });
  return running;
}
