// Appearance: mode, background step, font size and family, primary colour; each change goes
// through the theme store, which applies and stores it.
import { useTranslation } from 'react-i18next';
import { fontFamilies, primaryColors } from '../../styles/theme';
import { useThemeStore } from '../../styles/themeStore';
import { fontFamilyOptions, fontSizeOptions } from './formatting';
import { SettingsCard, cardButton } from './SettingsCard';

const chosen = 'border-primary bg-primary-dim';

/** The mode's switch: a track with a knob, at the right and in the primary colour while dark. */
function ModeSwitch({ dark, title, onToggle }: { dark: boolean; title: string; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={dark}
      aria-label={title}
      title={title}
      data-testid="theme-mode-switch"
      onClick={onToggle}
      className={`relative h-[20px] w-[36px] shrink-0 rounded-full border-[0.5px] border-solid p-0 transition-colors ${
        dark ? 'border-primary bg-primary' : 'border-border-md bg-surface-2'
      }`}
    >
      <span
        aria-hidden="true"
        className={`absolute top-[2px] h-[15px] w-[15px] rounded-full bg-white shadow-[0_1px_3px_rgba(0,0,0,0.35)] transition-[left] ${
          dark ? 'left-[18px]' : 'left-[2px]'
        }`}
      />
    </button>
  );
}

export function AppearanceCard() {
  const { t } = useTranslation();
  const theme = useThemeStore((s) => s.theme);
  const { setMode, setBgIntensity, setFontSize, setFontFamily, setPrimaryColor } = useThemeStore.getState();
  const dark = theme.mode === 'dark';
  const step = dark ? theme.bgIntensityDark : theme.bgIntensityLight;
  return (
    <SettingsCard title={t('desktop.settings.appearance.title', 'Apariencia')} testId="settings-appearance">
      <div className="grid grid-cols-2 gap-[16px] text-[13px]">
        <div>
          <div className="mb-[6px] text-text-muted">{t('desktop.settings.appearance.mode', 'Modo')}</div>
          <div className="flex items-center gap-[8px]">
            <span data-testid="theme-mode-name">{dark ? t('desktop.settings.appearance.dark', 'Oscuro') : t('desktop.settings.appearance.light', 'Claro')}</span>
            <ModeSwitch
              dark={dark}
              title={dark ? t('desktop.settings.appearance.to_light', 'Cambiar a modo claro') : t('desktop.settings.appearance.to_dark', 'Cambiar a modo oscuro')}
              onToggle={() => void setMode(dark ? 'light' : 'dark')}
            />
          </div>
        </div>
        <div>
          <div className="mb-[6px] text-text-muted">{t('desktop.settings.appearance.bg_intensity', 'Intensidad del fondo')}</div>
          <div className="flex items-center gap-[8px]">
            <input
              type="range"
              min={1}
              max={5}
              step={1}
              value={step}
              data-testid="theme-bg-step"
              onChange={(e) => void setBgIntensity(Number(e.target.value))}
            />
            <span>{step}</span>
          </div>
        </div>
        <div>
          <div className="mb-[6px] text-text-muted">{t('desktop.settings.appearance.font_size', 'Tamaño de letra')}</div>
          <div className="flex gap-[6px]">
            {fontSizeOptions.map((o) => (
              <button
                key={o.value}
                type="button"
                data-testid={`font-size-${o.value}`}
                aria-pressed={theme.fontSize === o.value}
                className={`${cardButton} ${theme.fontSize === o.value ? chosen : ''}`}
                onClick={() => void setFontSize(o.value)}
              >
                {t(o.key, o.label)}
              </button>
            ))}
          </div>
        </div>
        <div>
          <div className="mb-[6px] text-text-muted">{t('desktop.settings.appearance.font_family', 'Tipo de letra')}</div>
          <div className="flex flex-wrap gap-[6px]">
            {fontFamilyOptions.map((o) => (
              <button
                key={o.value}
                type="button"
                aria-pressed={theme.fontFamily === o.value}
                style={{ fontFamily: fontFamilies[o.value] }}
                className={`${cardButton} ${theme.fontFamily === o.value ? chosen : ''}`}
                onClick={() => void setFontFamily(o.value)}
              >
                {t(o.key, o.label)}
              </button>
            ))}
          </div>
        </div>
        <div className="col-span-2">
          <div className="mb-[6px] text-text-muted">{t('desktop.settings.appearance.primary_color', 'Color primario')}</div>
          <div className="flex gap-[8px]">
            {Object.entries(primaryColors).map(([name, color]) => {
              const current = theme.primaryColor.toLowerCase() === color.toLowerCase();
              return (
                <button
                  key={name}
                  type="button"
                  title={name}
                  aria-label={name}
                  aria-pressed={current}
                  className="flex h-[26px] w-[26px] items-center justify-center rounded-full border-0 text-white"
                  style={{ background: color }}
                  onClick={() => void setPrimaryColor(color)}
                >
                  {current ? <i className="ti ti-check text-[14px]" aria-hidden="true" /> : null}
                </button>
              );
            })}
          </div>
        </div>
      </div>
    </SettingsCard>
  );
}
