// The phase "syncing": the catalogue is being downloaded. Shows the last progress line and, after
// a failure, the error with a retry button.
import { useTranslation } from 'react-i18next';

export interface SyncingViewProps {
  progress: string;
  error: string | null;
  onRetry: () => void;
}

export function SyncingView({ progress, error, onRetry }: SyncingViewProps) {
  const { t } = useTranslation();
  return (
    <div data-testid="phase-syncing" className="flex h-full flex-col items-center justify-center bg-bg">
      <i
        className="ti ti-refresh text-primary"
        style={{ fontSize: 28, animation: 'kir-spin 1s linear infinite' }}
        aria-hidden="true"
      />
      <div className="mt-[12px] text-[12px] text-text">{t('desktop.sync.title', 'Sincronizar')}</div>
      {progress ? (
        <div data-testid="sync-progress" className="mt-[6px] text-[12px] text-text-hint">
          {progress}
        </div>
      ) : null}
      {error !== null ? (
        <div
          data-testid="sync-error"
          className="mt-[12px] flex flex-col items-center gap-[10px] rounded-[8px] px-[16px] py-[12px] text-[12px]"
          style={{ border: '0.5px solid rgba(226,75,74,0.4)', background: 'rgba(226,75,74,0.1)', color: '#f87171' }}
        >
          <span>{error}</span>
          <button
            type="button"
            onClick={onRetry}
            className="cursor-pointer rounded-[6px] px-[16px] py-[6px] text-[12px]"
            style={{ border: '0.5px solid rgba(226,75,74,0.4)', background: 'rgba(226,75,74,0.15)', color: '#f87171' }}
          >
            {t('common.retry', 'Reintentar')}
          </button>
        </div>
      ) : null}
    </div>
  );
}
