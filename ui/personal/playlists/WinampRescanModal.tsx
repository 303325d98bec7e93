// The Winamp rescan dialog: a warning that the Winamp songs and sessions are imported again from
// scratch, an optional server backup first (asked first when it would replace another computer's),
// then the rescan's progress and summary. The rescan cannot start while a backup uploads.
import { useEffect, useState } from 'react';
import { useTranslation } from '../../i18n';
import { isCloudUploadRunning, mayReplaceCloudBackup, uploadBackupToCloud } from '../../settings/cloud';
import {
  CloseFooter,
  DialogButtons,
  ErrorLine,
  ImportDialogCard,
  PlainButton,
  ProgressLine,
  ShortSummary,
  SummaryTitle,
} from './ImportDialogParts';
import { useImportProgress } from './useImportProgress';
import { useDialogRun } from './useDialogRun';
import { ML_PATH_MISSING, WinampRescanError, rescanWinamp } from './winampImport';

type Step = 'confirm' | 'progress' | 'summary' | 'error';
type BackupState = 'idle' | 'uploading' | 'ok' | 'error';

export interface WinampRescanModalProps {
  isOpen: boolean;
  onClose: () => void;
  onDone: () => void;
}

const TAG = '[WinampRescan]';
const AMBER = '#E2A04B';
const RED = '#E24B4A';
// How often the dialog looks whether a backup started elsewhere is still uploading.
const UPLOAD_POLL_MS = 500;

export function WinampRescanModal({ isOpen, onClose, onDone }: WinampRescanModalProps) {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>('confirm');
  const [backup, setBackup] = useState<BackupState>('idle');
  const [uploadRunning, setUploadRunning] = useState(false);
  const { progress, summary, reset, runImport } = useImportProgress();
  const [error, setError] = useState('');
  const run = useDialogRun(isOpen, () => {
    setStep('confirm');
    setBackup('idle');
    reset();
    setError('');
  });
  const uploadWaitText = t(
    'sessions.rescan_winamp_respaldo_en_curso',
    'Hay un respaldo subiéndose a la nube: esperá a que termine para actualizar desde Winamp.',
  );

  useEffect(() => {
    if (!isOpen || step !== 'confirm') return;
    const look = () => setUploadRunning(isCloudUploadRunning());
    look();
    const timer = setInterval(look, UPLOAD_POLL_MS);
    return () => clearInterval(timer);
  }, [isOpen, step, backup]);

  if (!isOpen) return null;

  const leave = (then: () => void) => {
    run.finish();
    then();
  };

  const backUp = async () => {
    if (backup === 'error') {
      setBackup('idle');
      return;
    }
    const still = run.current();
    setBackup('uploading');
    setUploadRunning(true);
    try {
      // A server backup of another computer is replaced only after the user's yes.
      if (!(await mayReplaceCloudBackup())) {
        if (still()) setBackup('idle');
        return;
      }
      await uploadBackupToCloud();
      if (still()) setBackup('ok');
    } catch (reason) {
      console.error(`${TAG} el respaldo falló:`, reason);
      if (still()) setBackup('error');
    }
  };

  const update = async () => {
    if (isCloudUploadRunning()) {
      setUploadRunning(true);
      return;
    }
    const still = run.current();
    setStep('progress');
    try {
      const done = await runImport(still, rescanWinamp);
      if (!done) return;
      setStep('summary');
    } catch (reason) {
      console.error(`${TAG} la actualización falló:`, reason);
      if (!still()) return;
      if (reason instanceof WinampRescanError) {
        setError(
          reason.reason === 'uploadRunning'
            ? uploadWaitText
            : t('sessions.rescan_winamp_sin_ml', ML_PATH_MISSING),
        );
      } else {
        setError(t('sessions.rescan_winamp_error', 'No se pudo actualizar desde Winamp.'));
      }
      setStep('error');
    }
  };

  const backupLabel = {
    idle: t('sessions.update_winamp_backup_boton', 'Respaldar en la nube'),
    uploading: t('sessions.update_winamp_backup_uploading', 'Respaldando...'),
    ok: t('sessions.update_winamp_backup_ok', 'Respaldo guardado'),
    error: t('sessions.update_winamp_backup_error', 'No se pudo respaldar'),
  }[backup];
  const title = t('sessions.rescan_winamp_titulo', 'Actualizar desde Winamp');
  const blocked = uploadRunning || backup === 'uploading';
  return (
    <ImportDialogCard
      testId="winamp-rescan"
      title={title}
      icon="ti-alert-triangle"
      iconColor={AMBER}
      width={480}
      overlayOpacity={0.5}
      busy={step === 'progress'}
      onClose={() => leave(onClose)}
    >
      {step === 'confirm' && (
        <>
          <p className="text-[13px]">
            {t(
              'sessions.rescan_winamp_warn',
              'Este proceso vuelve a importar las playlists de Winamp desde cero. Se van a borrar todos los temas de Winamp de Mis Carpetas y todas las sesiones importadas de Winamp. Cualquier edición manual (nombres, orden, alias) se perderá.',
            )}
          </p>
          <p className="text-[12px] text-text-muted">
            {t(
              'sessions.rescan_winamp_note',
              'Se recomienda hacer una copia de seguridad antes de continuar. Esto refleja el estado actual de tus playlists en Winamp.',
            )}
          </p>
          <div>
            <button
              type="button"
              className="inline-flex items-center gap-[6px] rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[12px] py-[6px] text-[13px] text-text disabled:opacity-50"
              disabled={backup === 'uploading' || backup === 'ok'}
              onClick={() => void backUp()}
              data-testid="winamp-rescan-backup"
            >
              <i className="ti ti-cloud-upload" aria-hidden="true" />
              {backupLabel}
            </button>
          </div>
          {blocked && (
            <p className="text-[12px]" style={{ color: AMBER }} data-testid="winamp-rescan-upload-running">
              {uploadWaitText}
            </p>
          )}
          <DialogButtons>
            <PlainButton onClick={() => leave(onClose)} testId="import-cancel">
              {t('sessions.importar_cancelar', 'Cancelar')}
            </PlainButton>
            <button
              type="button"
              className="rounded-[7px] border-0 px-[12px] py-[6px] text-[13px] font-semibold text-white disabled:opacity-50"
              style={{ background: RED }}
              disabled={blocked}
              onClick={() => void update()}
              data-testid="rescan-update"
            >
              {t('sessions.rescan_winamp_accion', 'Actualizar')}
            </button>
          </DialogButtons>
        </>
      )}
      {step === 'progress' && <ProgressLine progress={progress} />}
      {step === 'summary' && summary && (
        <>
          <SummaryTitle>{t('sessions.rescan_winamp_resumen_titulo', 'Actualización completada')}</SummaryTitle>
          <ShortSummary summary={summary} />
          <CloseFooter onClick={() => leave(onDone)} />
        </>
      )}
      {step === 'error' && (
        <>
          <ErrorLine text={error} />
          <CloseFooter onClick={() => leave(onClose)} />
        </>
      )}
    </ImportDialogCard>
  );
}
