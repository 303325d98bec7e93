// Moving a personal song into the catalogue: the song form of the editing dialog, filled from the
// personal song, then the promotion (promoteToCatalog.ts). The personal collection is made when
// the dialog opens, if it is missing, and stays.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { MusicItem } from '../music/types';
import { useDialogToast } from '../sessions/dialogToast';
import { ensurePersonalProcedencia } from './personalProcedencia';
import { promoteToCatalog } from './promoteToCatalog';
import { promotionFormFrom, promotionStartValues } from './promotionRules';
import { SongFormCard } from './SongFormCard';
import { loadSongFormOptions } from './songFormOptions';
import { missingRequired, type SongFormValues } from './songFormRules';
import { useSongFormOptions } from './useSongFormOptions';

export interface PromotePersonalModalProps {
  isOpen: boolean;
  onClose: () => void;
  item: MusicItem | null;
  /** With the new catalogue song's id, before the dialog closes. */
  onPromoted?: (songId: number) => void | Promise<void>;
}

export function PromotePersonalModal(props: PromotePersonalModalProps) {
  if (!props.isOpen || !props.item) return null;
  return <PromoteBody key={props.item.id} {...props} item={props.item} />;
}

function PromoteBody({ onClose, item, onPromoted }: PromotePersonalModalProps & { item: MusicItem }) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const { options, setOptions, reload } = useSongFormOptions();
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const live = useRef(true);
  const [values, setValues] = useState<SongFormValues>(() => promotionStartValues(item, []));

  useEffect(() => {
    live.current = true;
    let cancelled = false;
    ensurePersonalProcedencia()
      .then(() => loadSongFormOptions())
      .then((lists) => {
        if (cancelled) return;
        setOptions(lists);
        setValues(promotionStartValues(item, lists.interpretes));
      })
      .catch((error: unknown) => {
        if (!cancelled) console.error('[PromotePersonalModal] Error cargando:', error);
      })
      .finally(() => {
        if (!cancelled) setLoading(false);
      });
    return () => {
      cancelled = true;
      live.current = false;
    };
    // One load per opening: the body is made anew for each song.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, []);

  const valid = missingRequired(values).length === 0;

  const confirm = async () => {
    if (busyRef.current || !valid) return;
    busyRef.current = true;
    setBusy(true);
    let songId: number;
    try {
      songId = await promoteToCatalog(item, promotionFormFrom(values, options));
    } catch (error) {
      console.error('[PromotePersonalModal] Error promoviendo:', error);
      busyRef.current = false;
      if (live.current) {
        toast.show(t('promote.error', 'No se pudo promover el tema'));
        setBusy(false);
      }
      return;
    }
    try {
      await onPromoted?.(songId);
    } catch (error) {
      // The song is in the catalogue; what the caller does afterwards is its own business.
      console.error('[PromotePersonalModal] Error tras promover:', error);
    }
    onClose();
  };

  return (
    <SongFormCard
      title={t('promote.titulo', 'Pasar a Colecciones')}
      testId="promote-song"
      explanation={t('promote.explicacion', 'Este tema personal pasará al catálogo de tu Kir Tavelin Desktop.')}
      onClose={onClose}
      loading={loading}
      form={{ values, onChange: setValues, options, onReload: reload, refused: false }}
      confirm={{
        label: t('promote.confirmar', 'Pasar a Colecciones'),
        testSuffix: 'confirm',
        enabled: valid && !loading && !busy,
        busy,
        onPress: () => void confirm(),
      }}
      message={toast.message}
    />
  );
}
