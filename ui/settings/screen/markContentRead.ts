// After a successful catalogue download the library's notes and the links' topics count as read.
// Marking them is bookkeeping: a failure is logged and never turns the download into a failure.
import { markAllAsRead as markBibliotecaRead } from '../../content/bibliotecaQueries';
import { markAllAsRead as markEnlacesRead } from '../../content/enlacesQueries';

/** Marks the library, then the links, as read; each failure is logged and the next still runs. */
export async function markContentReadAfterDownload(): Promise<void> {
  const marks: Array<[string, () => Promise<void>]> = [
    ['biblioteca', markBibliotecaRead],
    ['enlaces', markEnlacesRead],
  ];
  for (const [part, mark] of marks) {
    try {
      await mark();
    } catch (e) {
      console.error(`[SettingsScreen] markAllAsRead de ${part} tras sync falló:`, e);
    }
  }
}
