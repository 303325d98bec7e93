// The default volume, the quick-search tags and the favourite names, all through the settings
// store.
import { translate } from '../../i18n/translate';
import { showToast } from '../../shell/toast';
import { useTranslation } from 'react-i18next';
import { FAVORITE_NAME_MAX_LENGTH, TAG_MAX_LENGTH, useSettingsStore } from '../SettingsStore';
import { SettingsCard, fieldClass } from './SettingsCard';

// A setting the store could not write (it logged the failure): the user is told.
const showSaveFailure = () => showToast(translate('common.grants.ajuste_no_guardado', 'No se pudo guardar el ajuste'), 'error');

export function MusicCard() {
  const { t } = useTranslation();
  const volume = useSettingsStore((s) => s.defaultVolume);
  const shown = Math.round(volume * 100);
  return (
    <SettingsCard title={t('desktop.settings.music.title', 'Música')} testId="settings-music">
      <label className="flex items-center gap-[10px] text-[13px]">
        <span>{t('desktop.settings.music.default_volume', 'Volumen por defecto (al iniciar reproducción)')}</span>
        <input
          type="range"
          min={0}
          max={100}
          value={shown}
          data-testid="default-volume"
          onChange={(e) => void useSettingsStore.getState().setDefaultVolume(Number(e.target.value) / 100).catch(showSaveFailure)}
        />
        <span>{shown}</span>
      </label>
    </SettingsCard>
  );
}

export function TagsCard() {
  const { t } = useTranslation();
  const tags = useSettingsStore((s) => s.quickSearchTags);
  const { updateTag, saveTag } = useSettingsStore.getState();
  return (
    <SettingsCard title={t('desktop.settings.tags.title', 'Búsqueda rápida')} testId="settings-tags">
      <div className="grid grid-cols-3 gap-[8px]">
        {tags.map((tag, i) => (
          <input
            key={i}
            className={fieldClass}
            maxLength={TAG_MAX_LENGTH}
            placeholder={t('desktop.settings.tags.placeholder', 'Tag {{n}}', { n: i + 1 })}
            value={tag}
            onChange={(e) => updateTag(i, e.target.value)}
            onBlur={(e) => void saveTag(i, e.target.value).catch(() => undefined)}
          />
        ))}
      </div>
    </SettingsCard>
  );
}

export function FavoritesCard() {
  const { t } = useTranslation();
  const star = useSettingsStore((s) => s.favoriteName1);
  const heart = useSettingsStore((s) => s.favoriteName2);
  const { updateFavoriteName, saveFavoriteNameAction } = useSettingsStore.getState();
  const field = (key: 'star' | 'heart', label: string, value: string) => (
    <label className="flex flex-col gap-[4px] text-[13px]">
      <span className="text-text-muted">{label}</span>
      <input
        className={fieldClass}
        maxLength={FAVORITE_NAME_MAX_LENGTH}
        value={value}
        onChange={(e) => updateFavoriteName(key, e.target.value)}
        onBlur={(e) => void saveFavoriteNameAction(key, e.target.value).catch(showSaveFailure)}
      />
    </label>
  );
  return (
    <SettingsCard title={t('desktop.settings.favorites.title', 'Favoritos')} testId="settings-favorites">
      <div className="grid grid-cols-2 gap-[12px]">
        {field('star', t('desktop.settings.favorites.star', 'Nombre Favorito ★'), star)}
        {field('heart', t('desktop.settings.favorites.heart', 'Nombre Favorito ♥'), heart)}
      </div>
    </SettingsCard>
  );
}
