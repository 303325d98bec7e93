// After a session was saved outside the program: where it went and how many songs it holds.
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass } from '../shell/ModalCard';

export interface ExportSavedModalProps {
  isOpen: boolean;
  destFolder: string;
  copiados: number;
  onCerrar: () => void;
  /** Shown instead of the count of copied songs. */
  mensajeCopiados?: string;
}

export function ExportSavedModal({ isOpen, destFolder, copiados, onCerrar, mensajeCopiados }: ExportSavedModalProps) {
  const { t } = useTranslation();
  if (!isOpen) return null;
  const title = t('sessions.guardar_carpeta.exito_titulo', 'Sesión guardada');
  return (
    <ModalCard zIndex={1000} width={420} onClose={onCerrar} label={title} testId="export-saved-modal" overlayOpacity={0.5} style={{ alignItems: 'center', textAlign: 'center' }}>
      <i className="ti ti-circle-check leading-none" style={{ color: '#3BA55D', fontSize: 44 }} />
      <div className="text-[15px] font-semibold">{title}</div>
      <div className="text-[13px]">{t('sessions.guardar_carpeta.exito_msg', 'Se guardó en:')}</div>
      <div
        className="w-full break-all rounded-[7px] border-[0.5px] border-solid border-border-md px-[10px] py-[6px] font-mono text-[12px]"
        data-testid="export-saved-folder"
      >
        {destFolder}
      </div>
      <div className="text-[13px]" data-testid="export-saved-count">
        {mensajeCopiados ?? t('sessions.guardar_carpeta.copiados', '{{count}} temas copiados', { count: copiados })}
      </div>
      <button type="button" className={primaryButtonClass} onClick={onCerrar}>
        {t('sessions.guardar_carpeta.aceptar', 'Aceptar')}
      </button>
    </ModalCard>
  );
}
