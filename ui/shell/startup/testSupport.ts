// Helpers for the tests that run the start-up's automatic backup on a profile: controls that
// record nothing, the start-up's other tasks left out, and one start of the program in use.
import { vi } from 'vitest';
import { useHeldBackupNotice } from '../heldBackupNotice';
import * as hooks from './startupHooks';
import { startAfterStartTasks, type StartupControls } from './startup';
import { useToastStore } from '../toast';

/** The server's record of an account's backup, as the development server's control gives it. */
export interface ServerBackup {
  has_backup: boolean;
  base64?: string;
  fecha_backup?: string;
}

export const silentControls: StartupControls = {
  setPhase: () => undefined,
  setSyncProgress: () => undefined,
  setSyncError: () => undefined,
  setUserName: () => undefined,
  openReceivedSessions: () => undefined,
};

/** Leaves out the start-up's other tasks (counters, received sessions) and quiets the console. */
export function leaveOutOtherStartTasks(): void {
  vi.spyOn(hooks, 'refreshAdminFlag').mockResolvedValue();
  vi.spyOn(hooks, 'refreshNotifications').mockResolvedValue();
  vi.spyOn(hooks, 'pendingReceivedSessions').mockResolvedValue(0);
  for (const level of ['log', 'info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
}

/** One start of the program in use: its after-start tasks, the backup among them. */
export async function startOnce(): Promise<void> {
  useHeldBackupNotice.setState({ visible: false, fecha: '', localCopy: null });
  useToastStore.setState({ toast: null });
  await startAfterStartTasks(silentControls);
}
