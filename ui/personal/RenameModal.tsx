// One-field rename dialog of a folder collection (and of a video library folder): the name is
// saved trimmed, and only when it is not blank and differs from the current one.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { FOLDER_DIALOG_DIM, FOLDER_DIALOG_Z_INDEX, fieldClass } from './folderDialogs';

export interface RenameModalProps {
  isOpen: boolean;
  nombreActual: string;
  busy: boolean;
  onConfirm: (nombre: string) => void;
  onClose: () => void;
}

export function RenameModal({ isOpen, nombreActual, busy, onConfirm, onClose }: RenameModalProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(nombreActual);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!isOpen) return;
    setText(nombreActual);
    field.current?.focus();
  }, [isOpen, nombreActual]);
  if (!isOpen) return null;
  const trimmed = text.trim();
  const canSave = trimmed !== '' && trimmed !== nombreActual && !busy;
  const confirm = () => {
    if (canSave) onConfirm(trimmed);
  };
  const title = t('myFolders.renombrar');
  return (
    <ModalCard
      zIndex={FOLDER_DIALOG_Z_INDEX}
      overlayOpacity={FOLDER_DIALOG_DIM}
      width={400}
      onClose={() => !busy && onClose()}
      label={title}
      testId="rename-modal"
    >
      <div className="flex items-center gap-[8px] text-[14px] font-semibold">
        <i className="ti ti-pencil text-primary" aria-hidden="true" />
        {title}
      </div>
      <input
        ref={field}
        data-testid="rename-field"
        value={text}
        disabled={busy}
        onChange={(event) => setText(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') confirm();
        }}
        className={fieldClass}
      />
      <div className="flex justify-end gap-[8px]">
        <button type="button" disabled={busy} onClick={onClose} className={secondaryButtonClass}>
          {t('myFolders.cancelar')}
        </button>
        <button type="button" data-testid="rename-save" disabled={!canSave} onClick={confirm} className={primaryButtonClass}>
          {t('myFolders.guardar')}
        </button>
      </div>
    </ModalCard>
  );
}
