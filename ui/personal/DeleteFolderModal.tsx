// Asks before a collection is deleted with its items; says how many sessions lose songs.
import { useTranslation } from '../i18n';
import { ModalCard, secondaryButtonClass } from '../shell/ModalCard';
import { DANGER_COLOR, FOLDER_DIALOG_DIM, FOLDER_DIALOG_Z_INDEX, WARNING_COLOR } from './folderDialogs';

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
  const title = t('myFolders.confirmar_eliminar', { nombre });
  return (
    <ModalCard
      zIndex={FOLDER_DIALOG_Z_INDEX}
      overlayOpacity={FOLDER_DIALOG_DIM}
      width={420}
      onClose={() => !busy && onClose()}
      label={title}
      testId="delete-folder-modal"
    >
      <div className="flex items-center gap-[8px] text-[14px] font-semibold">
        <i className="ti ti-alert-triangle" style={{ color: DANGER_COLOR }} aria-hidden="true" />
        <span className="min-w-0 break-words">{title}</span>
      </div>
      <div className="text-[13px] text-text-muted">{t('myFolders.texto_eliminar', { nombre, count: itemCount })}</div>
      {sessionUsage > 0 && (
        <div data-testid="delete-folder-sessions" className="text-[13px]" style={{ color: WARNING_COLOR }}>
          {t('myFolders.texto_eliminar_con_sesiones', { count: sessionUsage })}
        </div>
      )}
      <div className="flex justify-end gap-[8px]">
        <button type="button" disabled={busy} onClick={onClose} className={secondaryButtonClass}>
          {t('myFolders.cancelar')}
        </button>
        <button
          type="button"
          data-testid="delete-folder-confirm"
          disabled={busy}
          onClick={onConfirm}
          className="rounded-[7px] border-0 px-[12px] py-[6px] text-[13px] font-semibold text-white disabled:opacity-50"
          style={{ background: DANGER_COLOR }}
        >
          {t('myFolders.eliminar')}
        </button>
      </div>
    </ModalCard>
  );
}
