// The frame of the folders screen's dialogs (and the video library's rename dialogs): a card over
// the screen dimmed at 50 %, closed by a press on the dimmed layer unless an operation runs, with
// an icon and a title at its top; and the row of its cancel and confirm buttons.
import type { ReactNode } from 'react';
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { DANGER_COLOR, FOLDER_DIALOG_DIM, FOLDER_DIALOG_Z_INDEX } from './folderDialogs';

export interface FolderDialogFrameProps {
  testId: string;
  title: string;
  /** Icon class of the icon font ("ti-refresh"). */
  icon: string;
  iconColor?: string;
  width: number;
  busy: boolean;
  onClose: () => void;
  children: ReactNode;
}

export function FolderDialogFrame({ testId, title, icon, iconColor, width, busy, onClose, children }: FolderDialogFrameProps) {
  return (
    <ModalCard
      zIndex={FOLDER_DIALOG_Z_INDEX}
      overlayOpacity={FOLDER_DIALOG_DIM}
      width={width}
      onClose={() => !busy && onClose()}
      label={title}
      testId={testId}
    >
      <div className="flex items-center gap-[8px] text-[14px] font-semibold">
        <i className={`ti ${icon} ${iconColor ? '' : 'text-primary'}`} style={iconColor ? { color: iconColor } : undefined} aria-hidden="true" />
        <span className="min-w-0 break-words">{title}</span>
      </div>
      {children}
    </ModalCard>
  );
}

export interface FolderDialogButtonsProps {
  busy: boolean;
  onCancel: () => void;
  confirmTestId: string;
  confirmLabel: string;
  /** Disabled for another reason than `busy` (an unchanged name). */
  confirmDisabled?: boolean;
  onConfirm: () => void;
  /** White on red, for a delete. */
  danger?: boolean;
}

export function FolderDialogButtons({ busy, onCancel, confirmTestId, confirmLabel, confirmDisabled, onConfirm, danger }: FolderDialogButtonsProps) {
  const { t } = useTranslation();
  return (
    <div className="flex justify-end gap-[8px]">
      <button type="button" disabled={busy} onClick={onCancel} className={secondaryButtonClass}>
        {t('myFolders.cancelar', 'Cancelar')}
      </button>
      <button
        type="button"
        data-testid={confirmTestId}
        disabled={busy || confirmDisabled === true}
        onClick={onConfirm}
        className={primaryButtonClass}
        style={danger ? { background: DANGER_COLOR } : undefined}
      >
        {confirmLabel}
      </button>
    </div>
  );
}
