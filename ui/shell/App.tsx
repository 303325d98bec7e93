// The application component: the start-up phases "loading", "login", "syncing" and "app", and in
// "app" the frame with the current screen, the toast and the notices.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getAuthValue } from '../account/auth';
import { LoginScreen } from '../account/LoginScreen';
import { ReceivedSessionsModal } from '../sharing/ReceivedSessionsModal';
import { useDownloadReceived } from '../sharing/useDownloadReceived';
import { AppLayout } from './AppLayout';
import { PendingBibliotecaNews } from './BibliotecaNewsModal';
import { HeldBackupNotice } from './heldBackupNotice';
import { useContextMenuRule } from './contextMenu';
import { initialScreen, type ScreenKey } from './navEntries';
import { ResultNotice } from './resultNotice';
import { Screen } from './screens';
import { SyncingView } from './SyncingView';
import { handleLoginSuccess, retrySync, runStartup, startAfterStartTasks, type AppPhase, type StartupControls } from './startup/startup';
import { Toast, showToast } from './toast';

// The after-start tasks run once per page load, also when the component mounts twice.
let afterStartTasksStarted = false;

export function App() {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<AppPhase>('loading');
  const [syncProgress, setSyncProgress] = useState('');
  const [syncError, setSyncError] = useState<string | null>(null);
  const [userName, setUserName] = useState<string | null>(null);
  const [currentScreen, setCurrentScreen] = useState<ScreenKey>(initialScreen);
  const [received, setReceived] = useState({ open: false, count: 0 });
  const receivedDownload = useDownloadReceived(showToast);
  const controls = useRef<StartupControls>({
    setPhase,
    setSyncProgress,
    setSyncError,
    setUserName,
    openReceivedSessions: (count) => setReceived({ open: true, count }),
  }).current;
  const closeReceived = () => setReceived((state) => ({ ...state, open: false }));
  const downloadReceivedSessions = async () => {
    const ownNumber = Number.parseInt((await getAuthValue('numeroFacilitador').catch(() => null)) ?? '', 10);
    await receivedDownload.download(Number.isNaN(ownNumber) ? 0 : ownNumber, closeReceived);
  };

  useContextMenuRule();

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void runStartup(controls);
  }, [controls]);

  useEffect(() => {
    if (phase !== 'app' || afterStartTasksStarted) return;
    afterStartTasksStarted = true;
    void startAfterStartTasks(controls);
  }, [phase, controls]);

  if (phase === 'loading') {
    return (
      <div data-testid="phase-loading" className="flex h-full flex-col items-center justify-center bg-bg">
        <span className="text-[12px] text-text-hint">{t('desktop.app.starting', 'Iniciando...')}</span>
      </div>
    );
  }
  if (phase === 'login') {
    return <LoginScreen onLoginSuccess={() => void handleLoginSuccess(controls)} />;
  }
  if (phase === 'syncing') {
    return <SyncingView progress={syncProgress} error={syncError} onRetry={() => void retrySync(controls)} />;
  }
  return (
    <>
      <AppLayout currentScreen={currentScreen} onNavigate={setCurrentScreen} userName={userName}>
        <Screen screen={currentScreen} />
      </AppLayout>
      <ResultNotice />
      <HeldBackupNotice onOpenSettings={() => setCurrentScreen('settings')} />
      <PendingBibliotecaNews />
      <ReceivedSessionsModal
        isOpen={received.open}
        count={received.count}
        onClose={closeReceived}
        onDownload={() => void downloadReceivedSessions()}
        isDownloading={receivedDownload.downloading}
        progress={receivedDownload.progress}
      />
      <Toast />
    </>
  );
}
