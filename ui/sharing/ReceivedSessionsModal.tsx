// The notice that colleagues sent sessions, with the button that takes them in.
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import type { DownloadProgress } from './downloadReceived';

export interface ReceivedSessionsModalProps {
  isOpen: boolean;
  count: number;
  onClose: () => void;
  onDownload: () => void;
  isDownloading: boolean;
  progress: DownloadProgress | null;
}

export function ReceivedSessionsModal({ isOpen, count, onClose, onDownload, isDownloading, progress }: ReceivedSessionsModalProps) {
  const { t } = useTranslation();
  if (!isOpen) return null;
  const downloadLabel = isDownloading
    ? t('received.descargando', 'Descargando...') + (progress ? ` ${progress.current}/${progress.total}` : '')
    : t('received.descargar', 'Descargar Sesiones');
  return (
    <ModalCard
      zIndex={1000}
      width={360}
      onClose={() => {
        if (!isDownloading) onClose();
      }}
      label={t('received.titulo', 'Sesiones Compartidas')}
      testId="received-sessions-modal"
      style={{ maxWidth: '90vw' }}
    >
      <div className="flex items-center gap-[8px] text-[15px] font-semibold">
        <i className="ti ti-cloud-download text-primary" />
        {t('received.titulo', 'Sesiones Compartidas')}
      </div>
      <div className="text-[13px]" data-testid="received-message">
        {count === 1 ? t('received.mensaje_singular', 'Tenés 1 sesión enviada por colegas') : t('received.mensaje_plural', 'Tenés {{count}} sesiones enviadas por colegas', { count })}
      </div>
      <div className="flex justify-end gap-[8px]">
        <button type="button" className={secondaryButtonClass} disabled={isDownloading} onClick={onClose}>
          {t('received.aceptar', 'Aceptar')}
        </button>
        <button
          type="button"
          data-testid="received-download"
          className={primaryButtonClass}
          disabled={isDownloading}
          onClick={onDownload}
        >
          {downloadLabel}
        </button>
      </div>
    </ModalCard>
  );
}
