// Deleting a catalogue song: the dialog first shows the sessions that use it, then deletes the
// song's session items, links, row and audio file, and stops the player when it holds that song.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { MusicItem } from '../music/types';
import { ModalCard, secondaryButtonClass } from '../shell/ModalCard';
import { deleteSongAndRelease } from './deleteSongFlow';
import type { SessionUsingTema } from './editSongTables';
import { getSessionsUsingTema } from './songEdits';

export const DELETE_SONG_Z_INDEX = 2000;
const DANGER = '#e24b4a';

export interface DeleteSongModalProps {
  isOpen: boolean;
  onClose: () => void;
  musicItem: MusicItem | null;
  /** After the deletion, before the dialog closes. */
  onSuccess?: () => void;
}

export function DeleteSongModal(props: DeleteSongModalProps) {
  if (!props.isOpen || !props.musicItem) return null;
  return <DeleteSongBody key={props.musicItem.id} {...props} musicItem={props.musicItem} />;
}

function DeleteSongBody({ onClose, musicItem, onSuccess }: DeleteSongModalProps & { musicItem: MusicItem }) {
  const { t } = useTranslation();
  const [sessions, setSessions] = useState<SessionUsingTema[]>([]);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const live = useRef(true);
  const songId = musicItem.id;

  useEffect(() => {
    live.current = true;
    let cancelled = false;
    getSessionsUsingTema(songId)
      .then((found) => {
        if (!cancelled) setSessions(found);
      })
      .catch((error: unknown) => {
        if (!cancelled) console.error('[DeleteSongModal] Error cargando sesiones:', error);
      })
      .finally(() => {
        if (!cancelled) setLoading(false);
      });
    return () => {
      cancelled = true;
      live.current = false;
    };
    // One read per song: the body is made anew for each.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, []);

  const remove = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await deleteSongAndRelease({ id: songId, ubicacion: musicItem.ubicacion });
    } catch (error) {
      console.error('[DeleteSongModal] Error eliminando:', error);
      busyRef.current = false;
      if (live.current) setBusy(false);
      return;
    }
    onSuccess?.();
    onClose();
  };

  const nombre = musicItem.nombre ? musicItem.nombre : '—';
  const used = sessions.length > 0;
  const title = used
    ? t('music.usado_en_sesiones', 'Canción usada en sesiones')
    : t('music.confirmar_eliminar', '¿Eliminar canción?');
  return (
    <ModalCard zIndex={DELETE_SONG_Z_INDEX} width={440} onClose={onClose} label={title} testId="delete-song">
      <div className="flex items-center gap-[8px]">
        <i className="ti ti-alert-triangle text-[20px]" style={{ color: DANGER }} aria-hidden="true" />
        <span data-testid="delete-song-title" className="text-[15px] font-semibold">
          {title}
        </span>
      </div>
      {loading ? (
        <div className="py-[12px] text-center text-[13px] text-text-muted">{t('sessions.cargando', 'Cargando...')}</div>
      ) : used ? (
        <div className="flex flex-col gap-[8px] text-[13px]">
          <span>{t('music.texto_sesiones', "'{{nombre}}' está siendo usada en estas sesiones:", { nombre })}</span>
          <ul data-testid="delete-song-sessions" className="m-0 flex max-h-[160px] list-none flex-col overflow-y-auto rounded-[7px] border-[0.5px] border-solid border-border p-0">
            {sessions.map((session) => (
              <li
                key={session.id_clase}
                data-testid="delete-song-session"
                className="flex justify-between gap-[8px] border-0 border-b-[0.5px] border-solid border-border px-[10px] py-[6px]"
              >
                <span className="min-w-0 truncate">{session.nombre_clase ? session.nombre_clase : '—'}</span>
                <span className="shrink-0 text-text-muted">{session.fecha ?? ''}</span>
              </li>
            ))}
          </ul>
          <span className="text-text-muted">
            {t(
              'music.advertencia_audio',
              'Si la eliminás, se quitará de todas las sesiones y se borrará el archivo de audio. Esta acción es irreversible.',
            )}
          </span>
        </div>
      ) : (
        <div className="text-[13px]">
          {t(
            'music.confirmar_eliminar_texto',
            "Se borrará '{{nombre}}' de la base y se eliminará el archivo de audio del disco. Esta acción es irreversible.",
            { nombre },
          )}
        </div>
      )}
      <div className="flex justify-end gap-[8px]">
        <button type="button" data-testid="delete-song-cancel" disabled={busy} onClick={onClose} className={secondaryButtonClass}>
          {t('editSong.cancelar', 'Cancelar')}
        </button>
        <button
          type="button"
          data-testid="delete-song-confirm"
          disabled={loading || busy}
          onClick={() => void remove()}
          className="rounded-[7px] border-0 px-[12px] py-[6px] text-[13px] font-semibold text-white disabled:opacity-50"
          style={{ background: DANGER }}
        >
          {used ? t('music.eliminar_de_todos_modos', 'Eliminar de todos modos') : t('sessions.eliminar', 'Eliminar')}
        </button>
      </div>
    </ModalCard>
  );
}
