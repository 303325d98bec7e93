// The settings screen: appearance, folders, default volume, quick-search tags, favourite names,
// the database operations and the backups. Everything is loaded anew each time it is shown.
import { useCallback, useEffect, useState } from 'react';
import { getApuntesBasePath, pickApuntesBasePath } from '../content/apuntesFolder';
import { translate } from '../i18n/translate';
import { getMusicBasePath, pickMusicBasePath } from '../music/musicPaths';
import { Logo } from '../shell/Logo';
import { showToast } from '../shell/toast';
import { listBackups, type BackupEntry } from './backups';
import { getCloudBackupStatus, type CloudStatusView } from './cloud';
import { useSettingsStore } from './SettingsStore';
import { AppearanceCard } from './screen/AppearanceCard';
import { BackupsCard } from './screen/BackupsCard';
import { DatabaseCard } from './screen/DatabaseCard';
import { FoldersCard } from './screen/FoldersCard';
import { FavoritesCard, MusicCard, TagsCard } from './screen/PreferencesCards';

export function SettingsScreen() {
  const [musicPath, setMusicPath] = useState<string | null>(null);
  const [apuntesPath, setApuntesPath] = useState<string | null>(null);
  const [backups, setBackups] = useState<BackupEntry[]>([]);
  const [loadingBackups, setLoadingBackups] = useState(true);
  const [localStatus, setLocalStatus] = useState('');
  const [cloudStatus, setCloudStatus] = useState<CloudStatusView>('loading');

  const reloadBackups = useCallback(async () => {
    setLoadingBackups(true);
    try {
      setBackups(await listBackups());
    } catch (e) {
      console.error('[SettingsScreen] listBackups falló:', e);
    } finally {
      setLoadingBackups(false);
    }
  }, []);

  const reloadCloudStatus = useCallback(async () => {
    try {
      setCloudStatus(await getCloudBackupStatus());
    } catch (e) {
      console.warn('[SettingsScreen] getCloudBackupStatus falló:', e);
      // A status that could not be read is told as such, never as "no backup".
      setCloudStatus('failed');
    }
  }, []);

  useEffect(() => {
    void useSettingsStore.getState().loadSettings().catch(() => undefined);
    void getMusicBasePath().then(setMusicPath, () => setMusicPath(null));
    void getApuntesBasePath().then(setApuntesPath, () => setApuntesPath(null));
    void reloadBackups();
    void reloadCloudStatus();
  }, [reloadBackups, reloadCloudStatus]);

  const pick = (picker: () => Promise<string | null>, set: (path: string) => void) => async () => {
    try {
      const chosen = await picker();
      if (chosen) set(chosen);
    } catch (e) {
      console.error('[SettingsScreen] selección de carpeta falló:', e);
      showToast(translate('desktop.paths.pick_error', 'No se pudo elegir la carpeta'), 'error');
    }
  };

  return (
    <div data-testid="settings-screen" className="h-full overflow-y-auto bg-bg p-[20px] text-text">
      <div className="mb-[14px] border-0 border-b-[0.5px] border-solid border-border-md pb-[14px]">
        <Logo size="sm" />
      </div>
      <div className="flex flex-col gap-[14px]">
        <AppearanceCard />
        <FoldersCard
          musicPath={musicPath}
          apuntesPath={apuntesPath}
          onPickMusic={() => void pick(pickMusicBasePath, setMusicPath)()}
          onPickApuntes={() => void pick(pickApuntesBasePath, setApuntesPath)()}
        />
        <MusicCard />
        <TagsCard />
        <FavoritesCard />
        <DatabaseCard
          onBackupMade={(status) => {
            setLocalStatus(status);
            void reloadBackups();
          }}
        />
        <BackupsCard
          backups={backups}
          loading={loadingBackups}
          localStatus={localStatus}
          setLocalStatus={setLocalStatus}
          reloadBackups={reloadBackups}
          cloudStatus={cloudStatus}
          reloadCloudStatus={reloadCloudStatus}
        />
      </div>
    </div>
  );
}
