// The Winamp import dialog: pick the media-library folder, follow the import and see its summary.
import { useState } from 'react';
import { useTranslation } from '../../i18n';
import { primaryButtonClass } from '../../shell/ModalCard';
import {
  CloseFooter,
  DialogButtons,
  ErrorLine,
  ImportDialogCard,
  PlainButton,
  ProgressLine,
  ShortSummary,
  SummaryTitle,
  type ImportModalProps,
} from './ImportDialogParts';
import { useImportProgress } from './useImportProgress';
import { useDialogRun } from './useDialogRun';
import { importWinamp, pickWinampMlFolder } from './winampImport';

type Step = 'pick' | 'progress' | 'summary' | 'error';

export type WinampImportModalProps = ImportModalProps;

const TAG = '[importWinamp]';

export function WinampImportModal({ isOpen, onClose, onImported }: WinampImportModalProps) {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>('pick');
  const { progress, summary, reset, runImport } = useImportProgress();
  const run = useDialogRun(isOpen, () => {
    setStep('pick');
    reset();
  });

  if (!isOpen) return null;

  const close = () => {
    run.finish();
    onClose();
  };

  const choose = async () => {
    const still = run.current();
    try {
      const folder = await pickWinampMlFolder();
      if (!still() || folder === null) return;
      setStep('progress');
      const done = await runImport(still, (onProgress) => importWinamp(folder, onProgress));
      if (!done) return;
      setStep('summary');
      onImported(done);
    } catch (reason) {
      console.error(`${TAG} la importación falló:`, reason);
      if (still()) setStep('error');
    }
  };

  const title = t('sessions.importar_winamp_titulo', 'Importar de Winamp');
  return (
    <ImportDialogCard testId="winamp-import" title={title} icon="ti-bolt" busy={step === 'progress'} onClose={close}>
      {step === 'pick' && (
        <DialogButtons>
          <PlainButton onClick={close} testId="import-cancel">
            {t('sessions.importar_cancelar', 'Cancelar')}
          </PlainButton>
          <button type="button" className={primaryButtonClass} onClick={() => void choose()} data-testid="import-choose">
            {t('sessions.importar_winamp_elegir', 'Elegir carpeta "ml" de Winamp…')}
          </button>
        </DialogButtons>
      )}
      {step === 'progress' && <ProgressLine progress={progress} />}
      {step === 'summary' && summary && (
        <>
          <SummaryTitle>{t('sessions.importar_resumen_titulo', 'Importación completada')}</SummaryTitle>
          <ShortSummary summary={summary} />
        </>
      )}
      {step === 'error' && <ErrorLine text={t('sessions.importar_winamp_error', 'No se pudo leer la biblioteca de Winamp.')} />}
      {(step === 'summary' || step === 'error') && <CloseFooter onClick={close} />}
    </ImportDialogCard>
  );
}
