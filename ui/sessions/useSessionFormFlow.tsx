// The sessions screen's session form: opened new (empty, or with items to copy into the session
// it creates) or to edit a session, and what the screen does once the form has stored it.
import { useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { showToast } from '../shell/toast';
import { getSessions, todayDate, type SessionItem, type SessionSummary } from './data';
import { copyItemsToSession } from './itemCopies';
import { useKeptSessions } from './keptState';
import { draftKey, shownNote, useNoteDrafts } from './noteDrafts';
import { objectiveWritesDone } from './noteWrites';
import { SessionFormModal, emptySessionFormValues, type SessionFormMode, type SessionFormValues } from './SessionFormModal';
import { fetchSessionList, type SessionLoading } from './sessionLoading';

const TAG = '[SessionsScreen]';
const kept = useKeptSessions;

/** Items to copy into the session a new-session form creates. */
export interface PendingItems {
  items: readonly SessionItem[];
  /** They are the multi-selection (else the one item of an item menu). */
  fromSelection: boolean;
}

interface FormState {
  mode: SessionFormMode;
  sessionId: number | null;
  initialValues: SessionFormValues;
  /** A new number for each opening. */
  opening: number;
}

export function useSessionFormFlow(loading: SessionLoading, selectSession: (session: SessionSummary) => void) {
  const { t } = useTranslation();
  const set = kept.setState;
  const [form, setForm] = useState<FormState | null>(null);
  const formOpenings = useRef(0);
  // The items the open new-session form is to receive. Taken once: a form whose later steps
  // failed and that saves again does not add them a second time.
  const pendingAdds = useRef<PendingItems | null>(null);

  const openForm = (mode: SessionFormMode, sessionId: number | null, initialValues: SessionFormValues, pending: PendingItems | null = null) => {
    formOpenings.current += 1;
    pendingAdds.current = pending;
    setForm({ mode, sessionId, initialValues, opening: formOpenings.current });
  };

  const openNew = (pending: PendingItems | null = null) => openForm('new', null, emptySessionFormValues(), pending);

  // The session as the screen holds it now, not as the menu saw it: the objective typed in the
  // panel is stored when its field is left (the click on the menu leaves it), so the form opens
  // once that write has ended, with the text the panel shows.
  const openEdit = async (session: SessionSummary) => {
    await objectiveWritesDone();
    if (!loading.mounted.current) return;
    const { sessions, selected } = kept.getState();
    const current = sessions?.find((row) => row.id === session.id) ?? (selected?.id === session.id ? selected : session);
    openForm('edit', current.id, {
      nombre: current.name ?? '',
      fecha: current.date ? current.date.slice(0, 10) : todayDate(),
      grupoId: current.groupId ?? 0,
      tematicaId: current.tematicaId ?? 0,
      objetivo: shownNote('objective', current.id, current.comentario),
    });
  };

  // Copies the pending items into the new session: how many were added, or null when a write
  // failed. The session stays created either way, so this never makes the form's save fail.
  const addPendingItems = async (sessionId: number): Promise<number | null> => {
    const pending = pendingAdds.current;
    pendingAdds.current = null;
    if (pending === null) return 0;
    try {
      return await copyItemsToSession(sessionId, pending.items);
    } catch (reason) {
      console.error(`${TAG} Error agregando temas a la sesión nueva:`, reason);
      return null;
    }
  };

  const afterSave = async (mode: SessionFormMode, id: number) => {
    try {
      const fromSelection = pendingAdds.current?.fromSelection === true;
      const added = mode === 'new' ? await addPendingItems(id) : 0;
      const list = await fetchSessionList();
      set({ sessions: list });
      if (mode === 'new') {
        // A new session may fall outside the search or the trash view: it is found unfiltered.
        const row =
          list.find((session) => session.id === id) ??
          (await getSessions('', {})).find((session) => session.id === id);
        if (row) selectSession(row);
        if (added === null) showToast(t('sessions.multiseleccion.toast_creada_sin_temas', 'Sesión creada, pero no se pudieron agregar los temas'), 'error');
        else if (fromSelection) showToast(t('sessions.multiseleccion.toast_creada_nueva', 'Sesión nueva creada con {{count}} temas', { count: added }));
        else showToast(t('sessions.sesion_creada', 'Sesión creada'));
      } else {
        // The form stored the objective it showed: a text of the panel's not stored yet is
        // replaced by it, never written over it later.
        useNoteDrafts.getState().dropDraft(draftKey('objective', id));
        const row = list.find((session) => session.id === id);
        if (row && kept.getState().selected?.id === id) set({ selected: row });
        showToast(t('sessions.sesion_actualizada', 'Sesión actualizada'));
      }
      await loading.reloadClassificationsStrict();
      setForm(null);
    } catch (reason) {
      console.error(`${TAG} Error tras guardar sesión:`, reason);
      showToast(t('sessions.error_guardando_sesion', 'Error guardando la sesión'), 'error');
      throw reason;
    }
  };

  const dialog = form && (
    <SessionFormModal
      key={form.opening}
      isOpen
      onClose={() => setForm(null)}
      mode={form.mode}
      sessionId={form.sessionId}
      initialValues={form.initialValues}
      allTipoClases={loading.classifications.allGroups}
      allTematicas={loading.classifications.allThemes}
      onTipoClasesChanged={loading.loadClassifications}
      onTematicasChanged={loading.loadClassifications}
      onSaved={(id) => afterSave(form.mode, id)}
    />
  );

  return { openNew, openEdit, dialog };
}
