// The received-session download as the application frame and the sessions screen run it: busy
// state, progress and the result messages.
import { useCallback, useState } from 'react';
import { i18n } from '../i18n';
import { NoInternetError, downloadReceived, type DownloadProgress } from './downloadReceived';

export type ShowMessage = (message: string, type?: 'info' | 'error') => void;

export interface DownloadReceivedState {
  downloading: boolean;
  progress: DownloadProgress | null;
  download: (ownNumber: number, whenDone?: () => void) => Promise<void>;
}

export function useDownloadReceived(show: ShowMessage): DownloadReceivedState {
  const [downloading, setDownloading] = useState(false);
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const download = useCallback(
    async (ownNumber: number, whenDone?: () => void) => {
      setDownloading(true);
      setProgress(null);
      try {
        const result = await downloadReceived(ownNumber, setProgress);
        show(i18n.t('received.descargadas', { count: result.imported }));
        if (result.errors > 0) show(i18n.t('received.error'), 'error');
      } catch (error) {
        if (error instanceof NoInternetError) {
          show(i18n.t('received.error_internet'), 'error');
        } else {
          console.error('[useDownloadReceived] error descargando recibidas:', error);
          show(i18n.t('received.error'), 'error');
        }
      } finally {
        setDownloading(false);
        setProgress(null);
        whenDone?.();
      }
    },
    [show],
  );
  return { downloading, progress, download };
}
