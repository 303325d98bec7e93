// The card of the song form dialogs (editing a song, moving a personal song into the catalogue):
// the title with the text size control, the form (or "Cargando..." while its lists load), the
// cancel and confirm buttons and the dialog's own short message. Each opening starts at 15 px.
// The title and the buttons stay in view while a long form scrolls between them.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DialogToast } from '../sessions/dialogToast';
import { ModalCard, TextSizeControl, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { SongForm, type SongFormProps } from './SongForm';

export const SONG_FORM_Z_INDEX = 2000;
const DEFAULT_TEXT_SIZE = 15;

export interface SongFormCardProps {
  title: string;
  /** The card's test id; its buttons take it with "-cancel" and the confirm suffix. */
  testId: string;
  /** A line under the title. */
  explanation?: string;
  onClose: () => void;
  loading: boolean;
  form: Omit<SongFormProps, 'fontSize'>;
  confirm: { label: string; testSuffix: string; enabled: boolean; busy: boolean; onPress: () => void };
  message: string | null;
}

export function SongFormCard({ title, testId, explanation, onClose, loading, form, confirm, message }: SongFormCardProps) {
  const { t } = useTranslation();
  const [textSize, setTextSize] = useState(DEFAULT_TEXT_SIZE);
  return (
    <ModalCard
      zIndex={SONG_FORM_Z_INDEX}
      width={520}
      onClose={onClose}
      label={title}
      testId={testId}
      header={
        <div className="flex items-center justify-between gap-[8px]">
          <span className="font-semibold" style={{ fontSize: textSize + 2 }}>
            {title}
          </span>
          <TextSizeControl size={textSize} onSize={setTextSize} />
        </div>
      }
      footer={
        <div className="flex justify-end gap-[8px]">
          <button type="button" data-testid={`${testId}-cancel`} onClick={onClose} className={secondaryButtonClass}>
            {t('editSong.cancelar', 'Cancelar')}
          </button>
          <button
            type="button"
            data-testid={`${testId}-${confirm.testSuffix}`}
            disabled={!confirm.enabled}
            onClick={confirm.onPress}
            className={`flex items-center gap-[6px] ${primaryButtonClass}`}
          >
            {confirm.busy && <i className="ti ti-loader animate-spin" aria-hidden="true" />}
            {confirm.label}
          </button>
        </div>
      }
    >
      {explanation && <span className="text-[12px] text-text-muted">{explanation}</span>}
      {loading ? (
        <div className="py-[20px] text-center text-text-muted">{t('sessions.cargando', 'Cargando...')}</div>
      ) : (
        <SongForm {...form} fontSize={textSize} />
      )}
      <DialogToast message={message} bottom={12} inCard />
    </ModalCard>
  );
}
