// Work that puts another database in the place of "app.db" or rewrites it wholesale, one piece
// at a time: the catalogue download, a restore from a local copy or from the server, the import
// of the older product's database. Two of them at once would interleave their copies and leave
// either file's half in place. A restore or an import is refused while the download runs or
// another of them runs; the download, asked for while one runs, waits for its end.
import { create } from 'zustand';

export const DOWNLOAD_RUNNING = 'Hay una descarga del catálogo en curso: esperá a que termine.';
export const REPLACEMENT_RUNNING = 'Hay una restauración o una importación en curso: esperá a que termine.';

export interface DatabaseReplacementState {
  /** A restore or an import is replacing or rewriting "app.db". */
  replacing: boolean;
}

export const useDatabaseReplacement = create<DatabaseReplacementState>()(() => ({ replacing: false }));

let downloads = 0;
let replacement: Promise<unknown> | null = null;

/** True while a restore or an import replaces or rewrites "app.db". */
export function isDatabaseReplacementRunning(): boolean {
  return replacement !== null;
}

/**
 * Runs the catalogue download: while `work` runs (its wait for a running restore included), every
 * restore and import is refused. `work` waits for a running one with waitForDatabaseReplacement.
 */
export async function runAsCatalogueDownload<T>(work: () => Promise<T>): Promise<T> {
  downloads += 1;
  try {
    return await work();
  } finally {
    downloads -= 1;
  }
}

/** Waits until no restore or import runs; `onWait` is called before each wait. */
export async function waitForDatabaseReplacement(onWait?: () => void): Promise<void> {
  while (replacement !== null) {
    onWait?.();
    await replacement.catch(() => undefined);
  }
}

/**
 * Runs work that replaces or rewrites "app.db" (a restore, an import). Refused, before anything
 * is done, while the catalogue download runs or another such work runs.
 */
export function runDatabaseReplacement<T>(work: () => Promise<T>): Promise<T> {
  if (downloads > 0) return Promise.reject(new Error(DOWNLOAD_RUNNING));
  if (replacement !== null) return Promise.reject(new Error(REPLACEMENT_RUNNING));
  // The work starts after the lock is taken, so that its end always finds the lock to release.
  const running = Promise.resolve().then(async () => {
    try {
      return await work();
    } finally {
      replacement = null;
      useDatabaseReplacement.setState({ replacing: false });
    }
  });
  replacement = running;
  useDatabaseReplacement.setState({ replacing: true });
  return running;
}
