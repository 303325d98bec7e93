// One-field rename dialog of a folder collection (and of a video library folder): the name is
// saved trimmed, and only when it is not blank and differs from the current one.
import { useTranslation } from '../i18n';
import { fieldClass } from './folderDialogs';
import { FolderDialogButtons, FolderDialogFrame } from './FolderDialogFrame';
import { useRenameField } from './useRenameField';

export interface RenameModalProps {
  isOpen: boolean;
  nombreActual: string;
  busy: boolean;
  onConfirm: (nombre: string) => void;
  onClose: () => void;
}

export function RenameModal({ isOpen, nombreActual, busy, onConfirm, onClose }: RenameModalProps) {
  const { t } = useTranslation();
  const { text, setText, field } = useRenameField(isOpen, nombreActual);
  if (!isOpen) return null;
  const trimmed = text.trim();
  const canSave = trimmed !== '' && trimmed !== nombreActual && !busy;
  const confirm = () => {
    if (canSave) onConfirm(trimmed);
  };
  return (
    <FolderDialogFrame testId="rename-modal" title={t('myFolders.renombrar', 'Renombrar')} icon="ti-pencil" width={400} busy={busy} onClose={onClose}>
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
      <FolderDialogButtons
        busy={busy}
        onCancel={onClose}
        confirmTestId="rename-save"
        confirmLabel={t('myFolders.guardar', 'Guardar')}
        confirmDisabled={!canSave}
        onConfirm={confirm}
      />
    </FolderDialogFrame>
  );
}
