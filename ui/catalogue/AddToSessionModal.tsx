// Putting a song of the music list into a session: one of the sessions outside the trash, found by
// its name, or a session made on the spot with the session form.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { MusicItem } from '../music/types';
import { DialogToast, useDialogToast } from '../sessions/dialogToast';
import {
  getAllGroups,
  getAllThematics,
  getSessions,
  type SessionGroup,
  type SessionSummary,
  type SessionThematic,
} from '../sessions/data';
import { SessionFormModal, emptySessionFormValues } from '../sessions/SessionFormModal';
import { ModalCard, secondaryButtonClass } from '../shell/ModalCard';
import { addMusicItemToSession, refreshSessionsScreen } from './addToSession';

export const ADD_TO_SESSION_Z_INDEX = 2000;
// Fixed Spanish in every language, as the message of a session created with the song.
const CREATED_WITH_SONG = 'Sesión creada con el tema';

export interface AddToSessionModalProps {
  isOpen: boolean;
  onClose: () => void;
  musicItem: MusicItem | null;
  /** With the message to show, before the dialog closes. */
  onSuccess?: (message: string) => void;
}

export function AddToSessionModal(props: AddToSessionModalProps) {
  if (!props.isOpen || !props.musicItem) return null;
  return <AddToSessionBody {...props} musicItem={props.musicItem} />;
}

/** The sessions whose lower-cased name holds the trimmed, lower-cased search; all when it is blank. */
export function sessionsMatching(sessions: readonly SessionSummary[], search: string): readonly SessionSummary[] {
  const wanted = search.trim().toLowerCase();
  if (wanted === '') return sessions;
  return sessions.filter((s) => (s.name ?? '').toLowerCase().includes(wanted));
}

function AddToSessionBody({ onClose, musicItem, onSuccess }: AddToSessionModalProps & { musicItem: MusicItem }) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const [sessions, setSessions] = useState<SessionSummary[]>([]);
  const [search, setSearch] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [formOpen, setFormOpen] = useState(false);
  const [groups, setGroups] = useState<SessionGroup[]>([]);
  const [thematics, setThematics] = useState<SessionThematic[]>([]);
  const live = useRef(true);

  const loadClassifications = async () => {
    try {
      const [g, th] = await Promise.all([getAllGroups(), getAllThematics()]);
      if (live.current) {
        setGroups(g);
        setThematics(th);
      }
    } catch (error) {
      console.error('[AddToSessionModal] Error cargando grupos y temáticas:', error);
    }
  };

  useEffect(() => {
    live.current = true;
    getSessions('', {})
      .then((found) => {
        if (live.current) setSessions(found);
      })
      .catch((error: unknown) => console.error('[AddToSessionModal] Error cargando sesiones:', error));
    void loadClassifications();
    return () => {
      live.current = false;
    };
  }, []);

  const finish = (message: string) => {
    refreshSessionsScreen();
    onSuccess?.(message);
    onClose();
  };

  const addTo = async (session: SessionSummary) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      const outcome = await addMusicItemToSession(session.id, musicItem);
      if (outcome === 'already') {
        toast.show(t('music.ya_esta_en_sesion', 'El tema ya está en esa sesión'));
      } else {
        finish(t('music.agregado_a_sesion', 'Agregado a {{sesion}}', { sesion: session.name ?? '' }));
        return;
      }
    } catch (error) {
      console.error('[AddToSessionModal] Error agregando:', error);
      toast.show(t('sessions.error', 'Error'));
    }
    busyRef.current = false;
    if (live.current) setBusy(false);
  };

  // The form's new session takes the song. When that fails the session stays without it and the
  // form stays open (it updates the same session on the next press).
  const afterCreate = async (sessionId: number) => {
    try {
      await addMusicItemToSession(sessionId, musicItem, false);
    } catch (error) {
      console.error('[AddToSessionModal] Error agregando:', error);
      refreshSessionsScreen();
      throw error;
    }
    setFormOpen(false);
    finish(CREATED_WITH_SONG);
  };

  if (formOpen) {
    return (
      <SessionFormModal
        isOpen
        onClose={() => setFormOpen(false)}
        mode="new"
        initialValues={emptySessionFormValues()}
        allTipoClases={groups}
        allTematicas={thematics}
        onTipoClasesChanged={loadClassifications}
        onTematicasChanged={loadClassifications}
        onSaved={afterCreate}
      />
    );
  }

  const title = t('music.agregar_a_sesion', 'Agregar a sesión');
  const close = t('common.cerrar', 'Cerrar');
  const shown = sessionsMatching(sessions, search);
  return (
    <ModalCard zIndex={ADD_TO_SESSION_Z_INDEX} width={420} onClose={onClose} label={title} testId="add-to-session">
      <div className="flex items-center justify-between gap-[8px]">
        <span className="text-[15px] font-semibold">{title}</span>
        <button
          type="button"
          title={close}
          data-testid="add-to-session-x"
          onClick={onClose}
          className="flex border-0 bg-transparent p-0 text-text-muted"
        >
          <i className="ti ti-x text-[16px]" aria-hidden="true" />
        </button>
      </div>
      <input
        type="text"
        autoFocus
        data-testid="add-to-session-search"
        placeholder={t('music.buscar_sesion', 'Buscar sesión...')}
        value={search}
        onChange={(event) => setSearch(event.currentTarget.value)}
        className="w-full rounded-[7px] border-[0.5px] border-solid border-border-md bg-bg px-[10px] py-[7px] text-[13px] text-text"
      />
      <div className="flex max-h-[320px] min-h-[80px] flex-col overflow-y-auto rounded-[7px] border-[0.5px] border-solid border-border">
        {shown.length === 0 ? (
          <div className="py-[20px] text-center text-[13px] text-text-muted">{t('music.sin_sesiones', 'No hay sesiones')}</div>
        ) : (
          shown.map((session) => (
            <button
              key={session.id}
              type="button"
              data-testid="add-to-session-row"
              data-id={session.id}
              disabled={busy}
              onClick={() => void addTo(session)}
              className="flex items-center justify-between gap-[8px] border-0 border-b-[0.5px] border-solid border-border bg-transparent px-[10px] py-[8px] text-left text-[13px] text-text hover:bg-primary-dim"
            >
              <span className="min-w-0 truncate">{session.name ?? ''}</span>
              <span className="shrink-0 text-[12px] text-text-muted">{session.cantidad_ejercicios}</span>
            </button>
          ))
        )}
      </div>
      <div className="flex items-center justify-between gap-[8px]">
        <button
          type="button"
          data-testid="add-to-session-new"
          disabled={busy}
          onClick={() => setFormOpen(true)}
          className="rounded-[7px] border-0 bg-transparent px-[4px] py-[6px] text-[13px] font-semibold text-primary"
        >
          {t('music.nueva_sesion', '+ Nueva sesión')}
        </button>
        <button type="button" data-testid="add-to-session-close" onClick={onClose} className={secondaryButtonClass}>
          {close}
        </button>
      </div>
      <DialogToast message={toast.message} bottom={12} inCard />
    </ModalCard>
  );
}
