// The Winamp import dialog: pick the media-library folder, follow the import and see its summary.
import { useState } from 'react';
import { useTranslation } from '../../i18n';
import { ModalCard, primaryButtonClass } from '../../shell/ModalCard';
import { DialogButtons, ErrorLine, PlainButton, ProgressLine, ShortSummary, SummaryTitle } from './ImportDialogParts';
import type { ImportProgress, ImportSummary } from './types';
import { useDialogRun } from './useDialogRun';
import { importWinamp, pickWinampMlFolder } from './winampImport';

type Step = 'pick' | 'progress' | 'summary' | 'error';

export interface WinampImportModalProps {
  isOpen: boolean;
  onClose: () => void;
  onImported: (summary: ImportSummary) => void;
}

const TAG = '[importWinamp]';

export function WinampImportModal({ isOpen, onClose, onImported }: WinampImportModalProps) {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>('pick');
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [summary, setSummary] = useState<ImportSummary | null>(null);
  const run = useDialogRun(isOpen, () => {
    setStep('pick');
    setProgress(null);
    setSummary(null);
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
      setProgress(null);
      setStep('progress');
      const done = await importWinamp(folder, (p) => {
        if (still()) setProgress(p);
      });
      if (!still()) return;
      setSummary(done);
      setStep('summary');
      onImported(done);
    } catch (reason) {
      console.error(`${TAG} la importación falló:`, reason);
      if (still()) setStep('error');
    }
  };

  const title = t('sessions.importar_winamp_titulo', 'Importar de Winamp');
  return (
    <ModalCard zIndex={1000} width={420} label={title} testId="winamp-import" onClose={step === 'progress' ? () => undefined : close}>
      <h2 className="flex items-center gap-[8px] text-[15px] font-semibold">
        <i className="ti ti-bolt text-primary" aria-hidden="true" />
        {title}
      </h2>
      {step === 'pick' && (
        <DialogButtons>
          <PlainButton onClick={close}>{t('sessions.importar_cancelar', 'Cancelar')}</PlainButton>
          <button type="button" className={primaryButtonClass} onClick={() => void choose()}>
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
      {(step === 'summary' || step === 'error') && (
        <DialogButtons>
          <PlainButton onClick={close}>{t('sessions.importar_cerrar', 'Cerrar')}</PlainButton>
        </DialogButtons>
      )}
    </ModalCard>
  );
}
