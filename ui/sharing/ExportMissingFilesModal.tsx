// Before a session's folder copy: the songs whose files are not on this computer, with the choice
// of copying the others or cancelling.
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import type { MissingSessionFile } from './sessionFolderCopy';

export interface ExportMissingFilesModalProps {
  isOpen: boolean;
  missing: MissingSessionFile[];
  onContinuar: () => void;
  onCancelar: () => void;
}

/** "12  Vals - Ana": position, two blanks, the song and its performer when there is one. */
function missingLine({ item }: MissingSessionFile): string {
  const song = item.song || item.nombre || '—';
  return `${item.songOrder ?? 0}  ${song}${item.artist ? ` - ${item.artist}` : ''}`;
}

export function ExportMissingFilesModal({ isOpen, missing, onContinuar, onCancelar }: ExportMissingFilesModalProps) {
  const { t } = useTranslation();
  if (!isOpen) return null;
  const title = t('sessions.guardar_carpeta.faltantes_titulo', 'Archivos no encontrados');
  return (
    <ModalCard zIndex={1000} width={480} onClose={onCancelar} label={title} testId="export-missing-modal" overlayOpacity={0.5}>
      <div className="flex items-center gap-[8px] text-[15px] font-semibold">
        <i className="ti ti-alert-triangle" style={{ color: '#E24B4A' }} />
        {title}
      </div>
      <div className="text-[13px]">{t('sessions.guardar_carpeta.faltantes_desc', 'Los siguientes temas no se encontraron en tu equipo. Podés continuar sin ellos o cancelar.')}</div>
      <div className="text-[13px] font-semibold text-primary" data-testid="export-missing-count">
        {t('sessions.guardar_carpeta.contador_faltantes', '{{count}} archivos no encontrados', { count: missing.length })}
      </div>
      <ul className="m-0 flex max-h-[260px] list-none flex-col gap-[6px] overflow-y-auto p-0" data-testid="export-missing-list">
        {missing.map((entry, index) => (
          <li key={`${entry.item.id}-${index}`} className="text-[13px]">
            <div className="whitespace-pre">{missingLine(entry)}</div>
            <div className="break-all font-mono text-[11px] text-text-muted">{entry.expectedPath}</div>
          </li>
        ))}
      </ul>
      <div className="flex justify-end gap-[8px]">
        <button type="button" className={secondaryButtonClass} onClick={onCancelar}>
          {t('sessions.cancelar', 'Cancelar')}
        </button>
        <button type="button" className={primaryButtonClass} data-testid="export-missing-continue" onClick={onContinuar}>
          {t('sessions.guardar_carpeta.continuar', 'Continuar sin ellos')}
        </button>
      </div>
    </ModalCard>
  );
}
