// The small store of counters and flags that several screens share: the unread counts shown as
// badges in the sidebar, the received sessions waiting to be taken in, the administrator flag, a
// counter that makes the sessions screen reload, and the summary of newly received library items
// that the application frame shows once.
import { create } from 'zustand';
import { getAuthValue } from '../account/auth';
import { ensureMetaSync } from '../db';
import { getShareInfo } from '../sharing/kirShareApi';
import { countBibliotecaUnread } from './bibliotecaQueries';
import { countEnlacesUnread } from './enlacesQueries';
import { syncBiblioteca } from './syncBiblioteca';
import { syncEnlaces } from './syncEnlaces';

/** New library items of one refresh, by kind. */
export interface NuevosPorCategoria {
  notas: number;
  glosario: number;
  archivos: number;
}

export interface NotificationsState {
  /** Library items not read yet (badge of the library entry). */
  bibliotecaUnread: number;
  /** Topics not read yet (badge of the links entry). */
  enlacesUnread: number;
  /** Sessions other facilitators sent that were not taken in yet. */
  sesionesPendientes: number;
  /** The account may post library notes. */
  isAdmin: boolean;
  /** Raised by one whenever the sessions list must reload. */
  sessionsRefreshKey: number;
  /** The new items of the last refresh that brought any, waiting to be shown; null when none. */
  pendingBibliotecaSummary: NuevosPorCategoria | null;
  /** Runs both content synchronisations and recounts; fails only when the database does. */
  refreshAll: () => Promise<void>;
  refreshBibliotecaUnread: () => Promise<void>;
  /** Never fails. */
  refreshSesionesPendientes: () => Promise<void>;
  decrementBiblioteca: () => void;
  decrementEnlaces: () => void;
  setAdmin: (isAdmin: boolean) => void;
  bumpSessionsRefresh: () => void;
  /** Called when the user closes the new-items notice. */
  clearBibliotecaSummary: () => void;
}

const initialCounters = {
  bibliotecaUnread: 0,
  enlacesUnread: 0,
  sesionesPendientes: 0,
  isAdmin: false,
  sessionsRefreshKey: 0,
  pendingBibliotecaSummary: null,
} as const;

export const useNotifications = create<NotificationsState>()((set) => ({
  ...initialCounters,

  async refreshAll() {
    await ensureMetaSync();
    const [drip] = await Promise.all([syncBiblioteca(), syncEnlaces()]);
    const [bibliotecaUnread, enlacesUnread] = await Promise.all([countBibliotecaUnread(), countEnlacesUnread()]);
    const news = drip.nuevosPorCategoria;
    const brought = news.notas + news.glosario + news.archivos;
    set(
      !drip.esPrimerSync && brought > 0
        ? { bibliotecaUnread, enlacesUnread, pendingBibliotecaSummary: { ...news } }
        : { bibliotecaUnread, enlacesUnread },
    );
  },

  async refreshBibliotecaUnread() {
    set({ bibliotecaUnread: await countBibliotecaUnread() });
  },

  async refreshSesionesPendientes() {
    try {
      const numero = Number.parseInt((await getAuthValue('numeroFacilitador')) ?? '', 10);
      if (!(numero > 0)) {
        set({ sesionesPendientes: 0 });
        return;
      }
      const info = await getShareInfo();
      const count = Number(info.undownloaded_count);
      set({ sesionesPendientes: Number.isFinite(count) ? count : 0 });
    } catch (error) {
      console.warn('[Notifications] refreshSesionesPendientes falló:', error);
    }
  },

  decrementBiblioteca: () => set((s) => ({ bibliotecaUnread: Math.max(0, s.bibliotecaUnread - 1) })),
  decrementEnlaces: () => set((s) => ({ enlacesUnread: Math.max(0, s.enlacesUnread - 1) })),
  setAdmin: (isAdmin) => set({ isAdmin }),
  bumpSessionsRefresh: () => set((s) => ({ sessionsRefreshKey: s.sessionsRefreshKey + 1 })),
  clearBibliotecaSummary: () => set({ pendingBibliotecaSummary: null }),
}));

/** The same store under its domain name; components read it through the hook above. */
export const Notifications = useNotifications;

/** Back to the values of a new run (tests). */
export function resetNotificationsForTests(): void {
  useNotifications.setState({ ...initialCounters });
}
