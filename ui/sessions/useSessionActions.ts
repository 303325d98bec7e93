// The sessions screen's actions on sessions and items from their menus and the multi-selection
// bar: duplicating and trashing sessions, copying songs into other sessions, removing items and
// the file check. Each reports with the screen toast.
import { getMusicBasePath } from '../music/musicPaths';
import { useTranslation } from '../i18n';
import { showToast } from '../shell/toast';
import {
  duplicateSession,
  removeItemFromSession,
  removePersonalItemFromSession,
  setSessionTrash,
  type SessionItem,
  type SessionSummary,
} from './data';
import { checkItemFiles, type MissingFileEntry } from './FileCheckModal';
import { copyItemToSession, copyItemsToSession } from './itemCopies';
import { useKeptSessions } from './keptState';
import type { SessionLoading } from './sessionLoading';
import type { ItemSelection } from './sessionView';

const TAG = '[SessionsScreen]';
const kept = useKeptSessions;

export interface SessionActionsDeps {
  loading: SessionLoading;
  selection: ItemSelection;
  /** Empties the multi-selection and its anchor. */
  clearItemSelection: () => void;
  /** Takes a removed item out of the multi-selection. */
  dropItem: (id: number) => void;
  /** Clears the selected session with its items, focus and selection. */
  clearSession: () => void;
  showFileCheck: (missing: readonly MissingFileEntry[]) => void;
}

export function useSessionActions({ loading, selection, clearItemSelection, dropItem, clearSession, showFileCheck }: SessionActionsDeps) {
  const { t } = useTranslation();
  const { loadSessionList, loadItems } = loading;

  const duplicate = async (session: SessionSummary) => {
    try {
      await duplicateSession(session.id);
    } catch (reason) {
      console.error(`${TAG} Error duplicando la sesión:`, reason);
      showToast(t('sessions.error_duplicando_sesion', 'Error duplicando la sesión'), 'error');
      return;
    }
    await loadSessionList();
    showToast(t('sessions.sesion_duplicada', 'Sesión duplicada'));
  };

  // In the trash view the session comes back; otherwise it goes to the trash.
  const toggleTrash = async (session: SessionSummary) => {
    const restoring = kept.getState().trashView;
    try {
      await setSessionTrash(session.id, restoring ? 0 : 1);
    } catch (reason) {
      console.error(`${TAG} Error actualizando la sesión:`, reason);
      showToast(t('sessions.error_actualizando_sesion', 'Error actualizando la sesión'), 'error');
      return;
    }
    if (kept.getState().selected?.id === session.id) clearSession();
    await loadSessionList();
    showToast(
      restoring
        ? t('sessions.sesion_restaurada', 'Sesión restaurada')
        : t('sessions.sesion_a_papelera', 'Sesión enviada a la papelera'),
    );
  };

  const notYet = () => showToast(t('sessions.proximamente', 'Próximamente'));

  const addItemTo = async (item: SessionItem, target: SessionSummary) => {
    try {
      await copyItemToSession(target.id, item);
    } catch (reason) {
      console.error(`${TAG} Error agregando el tema:`, reason);
      showToast(t('sessions.error_agregando_tema', 'Error agregando el tema'), 'error');
      return;
    }
    await loadSessionList();
    showToast(t('sessions.agregado_a', 'Agregado a "{{nombre}}"', { nombre: target.name ?? '' }));
  };

  const selectedItems = (): SessionItem[] => (kept.getState().items ?? []).filter((item) => selection.ids.has(item.id));

  // The toast counts the songs really added: a personal song the target holds already is refused.
  const addSelectionTo = async (target: SessionSummary) => {
    let added: number;
    try {
      added = await copyItemsToSession(target.id, selectedItems());
    } catch (reason) {
      console.error(`${TAG} Error agregando los temas:`, reason);
      showToast(t('sessions.multiseleccion.toast_error_agregar', 'Error agregando los temas'), 'error');
      // The songs added before the failure stay: the counts show them.
      void loadSessionList();
      return;
    }
    await loadSessionList();
    showToast(
      `${t('sessions.multiseleccion.toast_agregados', '{{count}} temas agregados a', { count: added })} "${target.name ?? ''}"`,
    );
    clearItemSelection();
  };

  const removeItem = async (item: SessionItem) => {
    try {
      if (item.source === 'personal') await removePersonalItemFromSession(-item.id);
      else await removeItemFromSession(item.id);
    } catch (reason) {
      console.error(`${TAG} Error quitando el tema:`, reason);
      showToast(t('sessions.error_quitando_tema', 'Error quitando el tema'), 'error');
      return;
    }
    dropItem(item.id);
    if (kept.getState().focusedId === item.id) kept.setState({ focusedId: null });
    const current = kept.getState().selected;
    if (current) await loadItems(current.id);
    await loadSessionList();
    showToast(t('sessions.tema_quitado', 'Tema quitado de la sesión'));
  };

  const checkFiles = async () => {
    const current = kept.getState().selected;
    if (current === null) {
      showToast(t('sessions.seleccionar_sesion_primero', 'Seleccioná una sesión primero'), 'error');
      return;
    }
    const root = await getMusicBasePath().catch(() => null);
    if (!root) {
      showToast(t('sessions.carpeta_no_configurada', 'Carpeta de música no configurada'), 'error');
      return;
    }
    showFileCheck(await checkItemFiles(kept.getState().items ?? [], root));
  };

  return { duplicate, toggleTrash, notYet, addItemTo, selectedItems, addSelectionTo, removeItem, checkFiles };
}
