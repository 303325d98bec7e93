// Pieces shared by the three playlist dialogs: the progress line, the summary lines, the error
// line and the footer's buttons.
import type { ReactNode } from 'react';
import { useTranslation } from '../../i18n';
import { secondaryButtonClass } from '../../shell/ModalCard';
import type { ImportProgress, ImportSummary } from './types';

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

export function PlainButton({ onClick, children, disabled }: { onClick: () => void; children: ReactNode; disabled?: boolean }) {
  return (
    <button type="button" className={secondaryButtonClass} onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}
