// Editing a catalogue song: its name, performer, exercises, collection, language, lines and
// additional information. The form loads the pick lists and the song's rows each time it opens
// (or is pointed at another song); answers of an earlier opening are dropped.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getMusicByTemaId } from '../music/musicQueries';
import type { MusicItem } from '../music/types';
import { useDialogToast } from '../sessions/dialogToast';
import { SongFormCard } from './SongFormCard';
import { loadSongFormOptions } from './songFormOptions';
import {
  emptySongFormValues,
  missingRequired,
  sameExercises,
  songFormChanged,
  songFormValuesFrom,
  temaUpdateFrom,
  type SongFormValues,
} from './songFormRules';
import { syncTemaEjercicios, updateTema } from './songEdits';
import { useSongFormOptions } from './useSongFormOptions';

export interface EditSongModalProps {
  isOpen: boolean;
  onClose: () => void;
  item: MusicItem | null;
  /** After a successful save, before the dialog closes. */
  onSaved?: (songId: number) => void | Promise<void>;
}

export function EditSongModal(props: EditSongModalProps) {
  if (!props.isOpen || !props.item) return null;
  return <EditSongBody key={props.item.id} {...props} item={props.item} />;
}

function EditSongBody({ onClose, item, onSaved }: EditSongModalProps & { item: MusicItem }) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const { options, setOptions, reload } = useSongFormOptions();
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [refused, setRefused] = useState(false);
  const [values, setValues] = useState<SongFormValues>(emptySongFormValues);
  const [snapshot, setSnapshot] = useState<SongFormValues | null>(null);
  const songId = item.id;

  useEffect(() => {
    let cancelled = false;
    Promise.all([loadSongFormOptions(), getMusicByTemaId(songId)])
      .then(([lists, rows]) => {
        if (cancelled) return;
        const loaded = songFormValuesFrom(item, rows);
        setOptions(lists);
        setValues(loaded);
        setSnapshot(loaded);
      })
      .catch((error: unknown) => {
        if (cancelled) return;
        console.error('[EditSongModal] Error cargando:', error);
      })
      .finally(() => {
        if (!cancelled) setLoading(false);
      });
    return () => {
      cancelled = true;
    };
    // One load per opening: the body is made anew for each song.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, []);

  const changed = songFormChanged(values, snapshot);

  const save = async () => {
    if (savingRef.current || !snapshot) return;
    if (missingRequired(values).length > 0) {
      setRefused(true);
      toast.show(t('editSong.obligatorio', 'Campos obligatorios'));
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      await updateTema(songId, temaUpdateFrom(values));
      if (!sameExercises(values.ejercicios, snapshot.ejercicios)) {
        await syncTemaEjercicios(songId, snapshot.ejercicios, values.ejercicios);
      }
    } catch (error) {
      console.error('[EditSongModal] Error guardando:', error);
      toast.show(t('sessions.no_guardar_cambios', 'No se pudo guardar los cambios'));
      savingRef.current = false;
      setSaving(false);
      return;
    }
    try {
      await onSaved?.(songId);
    } catch (error) {
      // The song is stored; what the caller shows afterwards is its own business.
      console.error('[EditSongModal] Error tras guardar:', error);
    }
    onClose();
  };

  return (
    <SongFormCard
      title={t('editSong.titulo', 'Editar Canción')}
      testId="edit-song"
      onClose={onClose}
      loading={loading}
      form={{ values, onChange: setValues, options, onReload: reload, refused }}
      confirm={{
        label: t('editSong.guardar', 'Guardar'),
        testSuffix: 'save',
        enabled: changed && !loading && !saving,
        busy: saving,
        onPress: () => void save(),
      }}
      message={toast.message}
    />
  );
}
