// Pieces shared by the three playlist dialogs: the progress line, the summary lines, the error
// line and the footer's buttons.
import type { ReactNode } from 'react';
import { useTranslation } from '../../i18n';
import { ModalCard, secondaryButtonClass } from '../../shell/ModalCard';
import type { ImportProgress, ImportSummary } from './types';

/** What the sessions screen hands each import dialog. */
export interface ImportModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** Hears the summary of a finished import; the dialog then stays open on it. */
  onImported: (summary: ImportSummary) => void;
}

export interface ImportDialogCardProps {
  testId: string;
  title: string;
  /** The header's icon, a Tabler icon class ("ti-bolt"). */
  icon: string;
  iconColor?: string;
  width?: number;
  overlayOpacity?: number;
  /** While work runs the overlay does not close the dialog. */
  busy: boolean;
  onClose: () => void;
  children: ReactNode;
}

/** The card of a playlist dialog with its header. */
export function ImportDialogCard({ testId, title, icon, iconColor, width = 420, overlayOpacity, busy, onClose, children }: ImportDialogCardProps) {
  return (
    <ModalCard
      zIndex={1000}
      width={width}
      overlayOpacity={overlayOpacity}
      label={title}
      testId={testId}
      onClose={busy ? () => undefined : onClose}
    >
      <h2 className="flex items-center gap-[8px] text-[15px] font-semibold">
        <i className={`ti ${icon} text-[20px] ${iconColor ? '' : 'text-primary'}`} style={iconColor ? { color: iconColor } : undefined} aria-hidden="true" />
        {title}
      </h2>
      {children}
    </ModalCard>
  );
}

export const ERROR_RED = '#b91c1c';

export function ProgressLine({ progress }: { progress: ImportProgress | null }) {
  const { t } = useTranslation();
  return (
    <p className="flex items-center gap-[8px] text-[13px]" data-testid="import-progress">
      <i className="ti ti-loader-2 animate-spin" aria-hidden="true" />
      {t('sessions.importar_progreso', 'Importando playlist {{current}} de {{total}}…', {
        current: progress?.current ?? 0,
        total: progress?.total ?? 0,
      })}
    </p>
  );
}

/** "N sesiones · M temas" and whether every audio file was found (the Winamp dialogs' summary). */
export function ShortSummary({ summary }: { summary: ImportSummary }) {
  const { t } = useTranslation();
  return (
    <>
      <p className="text-[13px]" data-testid="import-summary">
        {t('sessions.importar_resumen_corto', '{{playlists}} sesiones · {{temas}} temas', {
          playlists: summary.playlistsOK,
          temas: summary.temasOK,
        })}
      </p>
      <p className="text-[13px] text-text-muted">
        {summary.temasNoEncontrados === 0
          ? t('sessions.importar_encontrados_todos', 'Se encontraron todos los archivos de audio.')
          : t('sessions.importar_no_encontrados', '{{faltantes}} archivos de audio no encontrados.', {
              faltantes: summary.temasNoEncontrados,
            })}
      </p>
    </>
  );
}

export function SummaryTitle({ children }: { children: ReactNode }) {
  return <p className="text-[14px] font-bold">{children}</p>;
}

export function ErrorLine({ text }: { text: string }) {
  return (
    <p className="text-[13px]" style={{ color: ERROR_RED }} role="alert" data-testid="import-error">
      {text}
    </p>
  );
}

export function DialogButtons({ children }: { children: ReactNode }) {
  return <div className="mt-[6px] flex justify-end gap-[8px]">{children}</div>;
}

/** The footer of a finished dialog: its "Cerrar" button. */
export function CloseFooter({ onClick }: { onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <DialogButtons>
      <PlainButton onClick={onClick} testId="import-close">
        {t('sessions.importar_cerrar', 'Cerrar')}
      </PlainButton>
    </DialogButtons>
  );
}

export interface PlainButtonProps {
  onClick: () => void;
  children: ReactNode;
  disabled?: boolean;
  testId?: string;
}

export function PlainButton({ onClick, children, disabled, testId }: PlainButtonProps) {
  return (
    <button type="button" className={secondaryButtonClass} onClick={onClick} disabled={disabled} data-testid={testId}>
      {children}
    </button>
  );
}
