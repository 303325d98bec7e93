// The iTunes import dialog: pick the library file, choose the first year, follow the import and
// see its summary.
import { useState } from 'react';
import { useTranslation } from '../../i18n';
import { ModalCard, primaryButtonClass } from '../../shell/ModalCard';
import { DialogButtons, ErrorLine, PlainButton, ProgressLine, SummaryTitle } from './ImportDialogParts';
import { distinctProxyYears, importItunesPlaylists, pickItunesXml } from './itunesImport';
import type { ImportProgress, ImportSummary, ItunesPlaylist } from './types';
import { useDialogRun } from './useDialogRun';

type Step = 'pick' | 'year' | 'progress' | 'summary' | 'error';

export interface ItunesImportModalProps {
  isOpen: boolean;
  onClose: () => void;
  onImported: (summary: ImportSummary) => void;
}

const TAG = '[importItunes]';

export function ItunesImportModal({ isOpen, onClose, onImported }: ItunesImportModalProps) {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>('pick');
  const [library, setLibrary] = useState<{ xmlPath: string; playlists: ItunesPlaylist[] } | null>(null);
  const [years, setYears] = useState<number[]>([]);
  const [year, setYear] = useState<number | null>(null);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [summary, setSummary] = useState<ImportSummary | null>(null);
  const [error, setError] = useState('');
  const run = useDialogRun(isOpen, () => {
    setStep('pick');
    setLibrary(null);
    setYears([]);
    setYear(null);
    setProgress(null);
    setSummary(null);
    setError('');
  });
  const readError = t('sessions.importar_error_xml', 'No se pudo leer el XML de iTunes.');

  if (!isOpen) return null;

  const close = () => {
    run.finish();
    onClose();
  };

  const fail = (text: string) => {
    setError(text);
    setStep('error');
  };

  const choose = async () => {
    const still = run.current();
    try {
      const picked = await pickItunesXml();
      if (!still() || picked === null) return;
      if (picked.playlists.length === 0) {
        fail(t('sessions.importar_sin_playlists', 'El XML no tiene playlists de usuario.'));
        return;
      }
      setLibrary(picked);
      setYears(distinctProxyYears(picked.playlists));
      setYear(null);
      setStep('year');
    } catch (reason) {
      console.error(`${TAG} no se pudo leer la biblioteca:`, reason);
      if (still()) fail(readError);
    }
  };

  const start = async () => {
    if (!library) return;
    const still = run.current();
    setProgress(null);
    setStep('progress');
    try {
      const done = await importItunesPlaylists(library.xmlPath, library.playlists, year, (p) => {
        if (still()) setProgress(p);
      });
      if (!still()) return;
      setSummary(done);
      setStep('summary');
      onImported(done);
    } catch (reason) {
      console.error(`${TAG} la importación falló:`, reason);
      if (still()) fail(readError);
    }
  };

  const cancel = t('sessions.importar_cancelar', 'Cancelar');
  const title = t('sessions.importar_titulo', 'Importar de iTunes');
  return (
    <ModalCard zIndex={1000} width={420} label={title} testId="itunes-import" onClose={step === 'progress' ? () => undefined : close}>
      <h2 className="flex items-center gap-[8px] text-[15px] font-semibold">
        <i className="ti ti-database-import text-primary" aria-hidden="true" />
        {title}
      </h2>
      {step === 'pick' && (
        <DialogButtons>
          <PlainButton onClick={close}>{cancel}</PlainButton>
          <button type="button" className={primaryButtonClass} onClick={() => void choose()}>
            {t('sessions.importar_elegir', 'Elegir archivo XML…')}
          </button>
        </DialogButtons>
      )}
      {step === 'year' && (
        <>
          <label className="flex flex-col gap-[4px] text-[13px]">
            {t('sessions.importar_desde_anio', 'Desde el año')}
            <select
              className="rounded-[7px] border-[0.5px] border-solid border-border-md bg-surface px-[8px] py-[5px] text-text"
              value={year === null ? '' : String(year)}
              onChange={(event) => setYear(event.target.value === '' ? null : Number(event.target.value))}
              data-testid="itunes-year"
            >
              <option value="">{t('sessions.importar_todos', 'Todos')}</option>
              {years.map((choice) => (
                <option key={choice} value={String(choice)}>
                  {choice}
                </option>
              ))}
            </select>
          </label>
          <DialogButtons>
            <PlainButton onClick={close}>{cancel}</PlainButton>
            <button type="button" className={primaryButtonClass} onClick={() => void start()}>
              {t('sessions.importar_accion', 'Importar')}
            </button>
          </DialogButtons>
        </>
      )}
      {step === 'progress' && <ProgressLine progress={progress} />}
      {step === 'summary' && summary && (
        <>
          <SummaryTitle>{t('sessions.importar_resumen_titulo', 'Importación completada')}</SummaryTitle>
          <p className="text-[13px]" data-testid="import-summary">
            {t('sessions.importar_resumen', '{{playlists}} sesiones · {{temas}} temas · {{faltantes}} no encontrados', {
              playlists: summary.playlistsOK,
              temas: summary.temasOK,
              faltantes: summary.temasNoEncontrados,
            })}
          </p>
        </>
      )}
      {step === 'error' && <ErrorLine text={error} />}
      {(step === 'summary' || step === 'error') && (
        <DialogButtons>
          <PlainButton onClick={close}>{t('sessions.importar_cerrar', 'Cerrar')}</PlainButton>
        </DialogButtons>
      )}
    </ModalCard>
  );
}
