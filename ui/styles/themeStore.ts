// The user's theme as a module-level store. It starts with the default theme (the style sheet's
// starting tokens are on the root until then), is loaded once by the start-up before the first
// render and is changed only by its setters. Each change is applied on the document at once and
// kept in "config.json" under `appTheme`, always as the complete object.
import { create } from 'zustand';
import { openConfig } from '../platform/store';
import {
  applyTheme,
  completeTheme,
  defaultTheme,
  type FontFamilyKey,
  type FontSizeKey,
  type Theme,
  type ThemeMode,
} from './theme';

export const themeStoreKey = 'appTheme';

export interface ThemeState {
  theme: Theme;
  /** Reads `appTheme`, completes it from the defaults, applies and keeps it. Never fails. */
  loadTheme: () => Promise<void>;
  /** Merges, applies and keeps at once, then stores; a failure to store reaches the caller. */
  setTheme: (partial: Partial<Theme>) => Promise<void>;
  setPrimaryColor: (color: string) => Promise<void>;
  setMode: (mode: ThemeMode) => Promise<void>;
  setFontSize: (size: FontSizeKey) => Promise<void>;
  setFontFamily: (family: FontFamilyKey) => Promise<void>;
  /** Sets the background step of the mode currently shown. */
  setBgIntensity: (step: number) => Promise<void>;
}

// The settings file is opened on each access; the store bridge keeps it loaded, so this is cheap.

export const useThemeStore = create<ThemeState>()((set, get) => ({
  theme: { ...defaultTheme },

  async loadTheme() {
    let theme: Theme;
    try {
      const settings = await openConfig();
      theme = completeTheme(await settings.get<unknown>(themeStoreKey));
    } catch {
      // An unreadable settings file must not keep the window from starting.
      theme = { ...defaultTheme };
    }
    applyTheme(theme);
    set({ theme });
  },

  async setTheme(partial) {
    // A field given as undefined leaves the current value in place.
    const given = Object.fromEntries(Object.entries(partial).filter(([, v]) => v !== undefined));
    const theme: Theme = { ...get().theme, ...given };
    applyTheme(theme);
    set({ theme });
    const settings = await openConfig();
    await settings.set(themeStoreKey, theme);
  },

  setPrimaryColor: (primaryColor) => get().setTheme({ primaryColor }),
  setMode: (mode) => get().setTheme({ mode }),
  setFontSize: (fontSize) => get().setTheme({ fontSize }),
  setFontFamily: (fontFamily) => get().setTheme({ fontFamily }),
  setBgIntensity: (step) =>
    get().setTheme(
      get().theme.mode === 'dark' ? { bgIntensityDark: step } : { bgIntensityLight: step },
    ),
}));

/** Start-up: loads and applies the stored theme; await it before the first render. */
export function initTheme(): Promise<void> {
  return useThemeStore.getState().loadTheme();
}
