// "Verificar archivos": which of the shown items have no audio file where it is expected, listed
// with their position, exercise, song and stored location.
import { translate, useTranslation } from '../i18n';
import { musicFileExists } from '../music/musicPaths';
import { ModalCard, secondaryButtonClass } from '../shell/ModalCard';
import type { SessionItem } from './data';
import { fileExists } from '../platform/fileExists';

export interface MissingFileEntry {
  /** The item's position in the list, from 1. */
  position: number;
  exercise: string;
  song: string;
  location: string;
}

const noPath = () => translate('sessions.sin_ruta', '(sin ruta)');

/** The items whose file is missing, in list order: catalogue ones under the music root. */
export async function checkItemFiles(items: readonly SessionItem[], musicRoot: string): Promise<MissingFileEntry[]> {
  const checks = await Promise.all(
    items.map(async (item): Promise<string | null> => {
      if (item.source === 'personal') {
        return (await fileExists(item.ruta_personal)) ? null : item.ruta_personal || noPath();
      }
      const location = item.ubicacion ?? '';
      if (location.trim() === '') return noPath();
      return (await musicFileExists(musicRoot, location)) ? null : location;
    }),
  );
  return items.flatMap((item, index) => {
    const location = checks[index];
    if (location === null) return [];
    return [{ position: index + 1, exercise: item.name ?? '—', song: item.song ?? '—', location }];
  });
}

export interface FileCheckModalProps {
  missing: readonly MissingFileEntry[];
  onClose: () => void;
}

export function FileCheckModal({ missing, onClose }: FileCheckModalProps) {
  const { t } = useTranslation();
  const title =
    missing.length === 0
      ? t('sessions.verificar_todos_presentes', '✓ Todos los archivos están presentes')
      : t('sessions.verificar_faltantes', '{{count}} archivo(s) no encontrado(s)', { count: missing.length });
  const columns = { gridTemplateColumns: '40px 1fr 1fr 1fr' };
  return (
    <ModalCard zIndex={1000} width={600} onClose={onClose} label={title} testId="file-check" style={{ maxHeight: '70vh' }}>
      <div className="text-[14px] font-semibold" data-testid="file-check-title">
        {title}
      </div>
      {missing.length > 0 && (
        <div className="min-h-0 flex-1 overflow-y-auto rounded-[7px] border-[0.5px] border-border-md text-[12px]">
          <div className="sticky top-0 grid gap-[6px] bg-surface px-[8px] py-[5px] font-semibold text-text-muted" style={columns}>
            <span>#</span>
            <span>{t('sessions.col_ejercicio', 'Ejercicio')}</span>
            <span>{t('sessions.col_cancion', 'Canción')}</span>
            <span>{t('sessions.col_ubicacion', 'Ubicación')}</span>
          </div>
          {missing.map((entry) => (
            <div
              key={entry.position}
              data-testid="file-check-row"
              className="grid gap-[6px] border-t-[0.5px] border-border px-[8px] py-[5px]"
              style={columns}
            >
              <span>{entry.position}</span>
              <span className="truncate">{entry.exercise}</span>
              <span className="truncate">{entry.song}</span>
              <span className="truncate" title={entry.location}>
                {entry.location}
              </span>
            </div>
          ))}
        </div>
      )}
      <div className="flex justify-end">
        <button type="button" data-testid="file-check-close" onClick={onClose} className={secondaryButtonClass}>
          {t('sessions.cerrar', 'Cerrar')}
        </button>
      </div>
    </ModalCard>
  );
}
