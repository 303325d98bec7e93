// The small store of counters and flags that several screens share. For now it holds what the
// application frame reads: the unread counts shown as badges in the sidebar and the summary of
// newly received library items that the frame shows once. The refresh that fills them comes with
// the library synchronisation.
import { create } from 'zustand';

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
  /** The new items of the last refresh that brought any, waiting to be shown; null when none. */
  pendingBibliotecaSummary: NuevosPorCategoria | null;
  /** Called when the user closes the new-items notice. */
  clearBibliotecaSummary: () => void;
}

export const useNotifications = create<NotificationsState>()((set) => ({
  bibliotecaUnread: 0,
  enlacesUnread: 0,
  pendingBibliotecaSummary: null,
  clearBibliotecaSummary: () => set({ pendingBibliotecaSummary: null }),
}));

/** The same store under its domain name; components read it through the hook above. */
export const Notifications = useNotifications;
