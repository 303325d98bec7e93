// Renames a video file: one field with the name, its extension shown beside it and kept. A hint
// names the characters a file name may not hold while the text breaks a rule.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { FOLDER_DIALOG_DIM, FOLDER_DIALOG_Z_INDEX, WARNING_COLOR, fieldClass } from '../personal/folderDialogs';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { canSaveVideoName, videoNameHasFault } from './videoNameRules';

export interface RenameVideoModalProps {
  isOpen: boolean;
  nombreActual: string;
  /** The extension with its full stop (".mp4"), or "". */
  ext: string;
  busy: boolean;
  onConfirm: (nombre: string) => void;
  onClose: () => void;
}

export function RenameVideoModal({ isOpen, nombreActual, ext, busy, onConfirm, onClose }: RenameVideoModalProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(nombreActual);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!isOpen) return;
    setText(nombreActual);
    field.current?.focus();
  }, [isOpen, nombreActual]);
  if (!isOpen) return null;
  const canSave = canSaveVideoName(text, nombreActual) && !busy;
  const confirm = () => {
    if (canSave) onConfirm(text.trim());
  };
  const title = t('videos.rename_file');
  return (
    <ModalCard
      zIndex={FOLDER_DIALOG_Z_INDEX}
      overlayOpacity={FOLDER_DIALOG_DIM}
      width={440}
      onClose={() => !busy && onClose()}
      label={title}
      testId="rename-video-modal"
    >
      <div className="flex items-center gap-[8px] text-[14px] font-semibold">
        <i className="ti ti-pencil text-primary" aria-hidden="true" />
        {title}
      </div>
      <div className="flex items-center gap-[6px]">
        <input
          ref={field}
          data-testid="rename-video-field"
          value={text}
          disabled={busy}
          onChange={(event) => setText(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') confirm();
          }}
          className={`${fieldClass} min-w-0 flex-1`}
        />
        {ext && <span data-testid="rename-video-ext" className="shrink-0 text-[13px] text-text-muted">{ext}</span>}
      </div>
      {videoNameHasFault(text) && (
        <div data-testid="rename-video-hint" className="text-[12px]" style={{ color: WARNING_COLOR }}>
          {t('videos.name_hint')}
        </div>
      )}
      <div className="flex justify-end gap-[8px]">
        <button type="button" disabled={busy} onClick={onClose} className={secondaryButtonClass}>
          {t('myFolders.cancelar')}
        </button>
        <button type="button" data-testid="rename-video-save" disabled={!canSave} onClick={confirm} className={primaryButtonClass}>
          {t('myFolders.guardar')}
        </button>
      </div>
    </ModalCard>
  );
}
