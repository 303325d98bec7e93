// The marker "restore_state.json" in the application data folder: {"state":2} while an unpacked
// server backup is being copied over the live files. A restore cut short leaves it behind, and the
// next start finishes the copies.
import { readTextFile, writeTextFile } from '../../platform/fs';
import { appDataDir, join } from '../../platform/path';
import { removeIfPresent } from '../../db/putInPlace';

export const RESTORE_STATE_FILE = 'restore_state.json';
/** The state written while the copies run. */
export const RESTORE_COPYING = 2;

async function markerPath(): Promise<string> {
  return join(await appDataDir(), RESTORE_STATE_FILE);
}

/** The marker's numeric "state", or null when the file is missing, unreadable or holds none. */
export async function readRestoreState(): Promise<number | null> {
  try {
    const parsed: unknown = JSON.parse(await readTextFile(await markerPath()));
    if (typeof parsed !== 'object' || parsed === null) return null;
    const state = (parsed as { state?: unknown }).state;
    return typeof state === 'number' && Number.isFinite(state) ? state : null;
  } catch {
    return null;
  }
}

/** Writes {"state":2}; throws when the file cannot be written. */
export async function writeRestoreState(): Promise<void> {
  await writeTextFile(await markerPath(), JSON.stringify({ state: RESTORE_COPYING }));
}

/** Removes the marker; failures are ignored. */
export async function clearRestoreState(): Promise<void> {
  try {
    await removeIfPresent(await markerPath());
  } catch {
    // A marker that stays is handled by the start-up (it resumes once per run, see resume).
  }
}

/** Removes the marker and answers whether it is gone. */
export async function removeRestoreState(): Promise<boolean> {
  await clearRestoreState();
  return (await readRestoreState()) === null;
}
