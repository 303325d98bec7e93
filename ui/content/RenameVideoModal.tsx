// Renames a video file: one field with the name, its extension shown beside it and kept. A hint
// names the characters a file name may not hold while the text breaks a rule.
import { useTranslation } from '../i18n';
import { WARNING_COLOR, fieldClass } from '../personal/folderDialogs';
import { FolderDialogButtons, FolderDialogFrame } from '../personal/FolderDialogFrame';
import { useRenameField } from '../personal/useRenameField';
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
  const { text, setText, field } = useRenameField(isOpen, nombreActual);
  if (!isOpen) return null;
  const canSave = canSaveVideoName(text, nombreActual) && !busy;
  const confirm = () => {
    if (canSave) onConfirm(text.trim());
  };
  return (
    <FolderDialogFrame testId="rename-video-modal" title={t('videos.rename_file')} icon="ti-pencil" width={440} busy={busy} onClose={onClose}>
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
      <FolderDialogButtons
        busy={busy}
        onCancel={onClose}
        confirmTestId="rename-video-save"
        confirmLabel={t('myFolders.guardar')}
        confirmDisabled={!canSave}
        onConfirm={confirm}
      />
    </FolderDialogFrame>
  );
}
