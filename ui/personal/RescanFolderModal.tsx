// Asks before a folder collection is brought in line with its folder on disk.
import { useTranslation } from '../i18n';
import { FolderDialogButtons, FolderDialogFrame } from './FolderDialogFrame';

export interface RescanFolderModalProps {
  isOpen: boolean;
  nombre: string;
  ruta: string;
  busy: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

export function RescanFolderModal({ isOpen, nombre, ruta, busy, onConfirm, onClose }: RescanFolderModalProps) {
  const { t } = useTranslation();
  if (!isOpen) return null;
  return (
    <FolderDialogFrame
      testId="rescan-folder-modal"
      title={t('myFolders.confirmar_reescanear', "Reescanear '{{nombre}}'", { nombre })}
      icon="ti-refresh"
      width={420}
      busy={busy}
      onClose={onClose}
    >
      <div className="text-[13px] text-text-muted [overflow-wrap:anywhere]">{t('myFolders.texto_reescanear', "Esto va a actualizar la lista con los archivos actuales en '{{ruta}}'. ¿Continuar?", { ruta })}</div>
      {busy && (
        <div data-testid="rescan-folder-busy" className="flex items-center gap-[6px] text-[12px] text-text-muted">
          <i className="ti ti-loader-2 animate-spin" aria-hidden="true" />
          {t('myFolders.escaneando', 'Escaneando carpeta...')}
        </div>
      )}
      <FolderDialogButtons
        busy={busy}
        onCancel={onClose}
        confirmTestId="rescan-folder-confirm"
        confirmLabel={t('myFolders.reescanear', 'Reescanear')}
        onConfirm={onConfirm}
      />
    </FolderDialogFrame>
  );
}
