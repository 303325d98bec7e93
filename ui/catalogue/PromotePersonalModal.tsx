// Moving a personal song into the catalogue: the song form of the editing dialog, filled from the
// personal song, then the promotion (promoteToCatalog.ts). The personal collection is made when
// the dialog opens, if it is missing, and stays.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { MusicItem } from '../music/types';
import { DialogToast, useDialogToast } from '../sessions/dialogToast';
import { ModalCard, TextSizeControl, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { ensurePersonalProcedencia } from './personalProcedencia';
import { promoteToCatalog } from './promoteToCatalog';
import { promotionFormFrom, promotionStartValues } from './promotionRules';
import { SongForm } from './SongForm';
import { loadSongFormOptions } from './songFormOptions';
import { missingRequired, type SongFormValues } from './songFormRules';
import { useSongFormOptions } from './useSongFormOptions';

export const PROMOTE_Z_INDEX = 2000;
const DEFAULT_TEXT_SIZE = 15;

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
  const [textSize, setTextSize] = useState(DEFAULT_TEXT_SIZE);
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

  const title = t('promote.titulo', 'Pasar a Colecciones');
  return (
    <ModalCard zIndex={PROMOTE_Z_INDEX} width={520} onClose={onClose} label={title} testId="promote-song">
      <div className="flex items-center justify-between gap-[8px]">
        <span className="font-semibold" style={{ fontSize: textSize + 2 }}>
          {title}
        </span>
        <TextSizeControl size={textSize} onSize={setTextSize} />
      </div>
      <span className="text-[12px] text-text-muted">
        {t('promote.explicacion', 'Este tema personal pasará al catálogo de tu Kir Tavelin Desktop.')}
      </span>
      {loading ? (
        <div className="py-[20px] text-center text-text-muted">{t('sessions.cargando', 'Cargando...')}</div>
      ) : (
        <SongForm values={values} onChange={setValues} options={options} onReload={reload} refused={false} fontSize={textSize} />
      )}
      <div className="flex justify-end gap-[8px]">
        <button type="button" data-testid="promote-cancel" onClick={onClose} className={secondaryButtonClass}>
          {t('editSong.cancelar', 'Cancelar')}
        </button>
        <button
          type="button"
          data-testid="promote-confirm"
          disabled={!valid || loading || busy}
          onClick={() => void confirm()}
          className={`flex items-center gap-[6px] ${primaryButtonClass}`}
        >
          {busy && <i className="ti ti-loader animate-spin" aria-hidden="true" />}
          {t('promote.confirmar', 'Pasar a Colecciones')}
        </button>
      </div>
      <DialogToast message={toast.message} bottom={12} inCard />
    </ModalCard>
  );
}
