// Asks before a folder collection is brought in line with its folder on disk.
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { FOLDER_DIALOG_DIM, FOLDER_DIALOG_Z_INDEX } from './folderDialogs';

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
  const title = t('myFolders.confirmar_reescanear', { nombre });
  return (
    <ModalCard
      zIndex={FOLDER_DIALOG_Z_INDEX}
      overlayOpacity={FOLDER_DIALOG_DIM}
      width={420}
      onClose={() => !busy && onClose()}
      label={title}
      testId="rescan-folder-modal"
    >
      <div className="flex items-center gap-[8px] text-[14px] font-semibold">
        <i className="ti ti-refresh text-primary" aria-hidden="true" />
        <span className="min-w-0 break-words">{title}</span>
      </div>
      <div className="text-[13px] text-text-muted [overflow-wrap:anywhere]">{t('myFolders.texto_reescanear', { ruta })}</div>
      {busy && (
        <div data-testid="rescan-folder-busy" className="flex items-center gap-[6px] text-[12px] text-text-muted">
          <i className="ti ti-loader-2 animate-spin" aria-hidden="true" />
          {t('myFolders.escaneando')}
        </div>
      )}
      <div className="flex justify-end gap-[8px]">
        <button type="button" disabled={busy} onClick={onClose} className={secondaryButtonClass}>
          {t('myFolders.cancelar')}
        </button>
        <button type="button" data-testid="rescan-folder-confirm" disabled={busy} onClick={onConfirm} className={primaryButtonClass}>
          {t('myFolders.reescanear')}
        </button>
      </div>
    </ModalCard>
  );
}
