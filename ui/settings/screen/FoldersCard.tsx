// The two folders the program works with: the music root and the notes folder.
import { useTranslation } from 'react-i18next';
import { SettingsCard, cardButton } from './SettingsCard';

export interface FoldersCardProps {
  musicPath: string | null;
  apuntesPath: string | null;
  onPickMusic: () => void;
  onPickApuntes: () => void;
}

function FolderRow({ label, path, onPick, testId }: { label: string; path: string | null; onPick: () => void; testId: string }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-[10px] text-[13px]">
      <span className="w-[80px] text-text-muted">{label}</span>
      <button type="button" className={cardButton} onClick={onPick} data-testid={`${testId}-pick`}>
        {t('desktop.paths.change', 'Cambiar Carpeta')}
      </button>
      <span data-testid={testId} title={path ?? undefined} className="min-w-0 flex-1 truncate">
        {path ?? t('desktop.paths.none', 'Sin carpeta seleccionada')}
      </span>
    </div>
  );
}

export function FoldersCard({ musicPath, apuntesPath, onPickMusic, onPickApuntes }: FoldersCardProps) {
  const { t } = useTranslation();
  return (
    <SettingsCard title={t('desktop.paths.title', 'Rutas de Acceso')} testId="settings-folders">
      <div className="flex flex-col gap-[10px]">
        <FolderRow label={t('desktop.paths.music', 'Músicas')} path={musicPath} onPick={onPickMusic} testId="music-path" />
        <FolderRow label={t('desktop.paths.apuntes', 'Apuntes')} path={apuntesPath} onPick={onPickApuntes} testId="apuntes-path" />
      </div>
    </SettingsCard>
  );
}
