// Asks before a collection is deleted with its items; says how many sessions lose songs.
import { useTranslation } from '../i18n';
import { DANGER_COLOR, WARNING_COLOR } from './folderDialogs';
import { FolderDialogButtons, FolderDialogFrame } from './FolderDialogFrame';

export interface DeleteFolderModalProps {
  isOpen: boolean;
  nombre: string;
  itemCount: number;
  sessionUsage: number;
  busy: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

export function DeleteFolderModal({ isOpen, nombre, itemCount, sessionUsage, busy, onConfirm, onClose }: DeleteFolderModalProps) {
  const { t } = useTranslation();
  if (!isOpen) return null;
  return (
    <FolderDialogFrame
      testId="delete-folder-modal"
      title={t('myFolders.confirmar_eliminar', "Eliminar '{{nombre}}'", { nombre })}
      icon="ti-alert-triangle"
      iconColor={DANGER_COLOR}
      width={420}
      busy={busy}
      onClose={onClose}
    >
      <div className="text-[13px] text-text-muted">{t('myFolders.texto_eliminar', "Esto eliminará '{{nombre}}' y sus {{count}} canciones. Los archivos en tu computadora NO se borrarán.", { nombre, count: itemCount })}</div>
      {sessionUsage > 0 && (
        <div data-testid="delete-folder-sessions" className="text-[13px]" style={{ color: WARNING_COLOR }}>
          {t('myFolders.texto_eliminar_con_sesiones', 'Estas canciones están usadas en {{count}} sesiones. Se quitarán de todas.', { count: sessionUsage })}
        </div>
      )}
      <FolderDialogButtons
        busy={busy}
        onCancel={onClose}
        confirmTestId="delete-folder-confirm"
        confirmLabel={t('myFolders.eliminar', 'Eliminar')}
        onConfirm={onConfirm}
        danger
      />
    </FolderDialogFrame>
  );
}
