// The user's theme and the design tokens it produces. Every screen is styled through CSS custom
// properties on the document root; this module computes them from a theme and writes them.
// Everything here is pure (apart from writing on the element it is given), so the store and the
// start-up can rely on it and the tests can run it on a bare document.

export type ThemeMode = 'light' | 'dark';
export type FontSizeKey = 'sm' | 'md' | 'lg';
export type FontFamilyKey = 'system' | 'roboto' | 'montserrat' | 'inter';

export interface Theme {
  mode: ThemeMode;
  /** Accent colour: "#" and six hexadecimal digits. */
  primaryColor: string;
  fontSize: FontSizeKey;
  fontFamily: FontFamilyKey;
  /** Background step 1 to 5 used in the light mode. */
  bgIntensityLight: number;
  /** Background step 1 to 5 used in the dark mode. */
  bgIntensityDark: number;
}

export const defaultTheme: Readonly<Theme> = Object.freeze({
  mode: 'light',
  primaryColor: '#FF6B35',
  fontSize: 'md',
  fontFamily: 'system',
  bgIntensityLight: 3,
  bgIntensityDark: 1,
});

/** Accent presets offered by the settings screen, in this order. */
export const primaryColors: Readonly<Record<string, string>> = Object.freeze({
  Celeste: '#4FA3F7',
  Naranja: '#FF6B35',
  Verde: '#1DB954',
  Violeta: '#9B8EFF',
  Rosa: '#FF6B9D',
  Ámbar: '#FFB020',
});

/** Base text size (token `--font-size-base`). */
export const fontSizes: Readonly<Record<FontSizeKey, string>> = Object.freeze({
  sm: '12px',
  md: '14px',
  lg: '16px',
});

/** Text size of list rows (token `--font-size-list`). */
export const listFontSizes: Readonly<Record<FontSizeKey, string>> = Object.freeze({
  sm: '11px',
  md: '13px',
  lg: '15px',
});

/**
 * Height of a list row in pixels. A theme whose font size is not one of the keys finds no entry
 * here; the lists then use their own default.
 */
export const rowHeights: Readonly<Record<FontSizeKey, number>> = Object.freeze({
  sm: 36,
  md: 40,
  lg: 46,
});

/** Font stacks (token `--font-family`). */
export const fontFamilies: Readonly<Record<FontFamilyKey, string>> = Object.freeze({
  system: "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif",
  roboto: "'Roboto', sans-serif",
  montserrat: "'Montserrat', sans-serif",
  inter: "'Inter', sans-serif",
});

/** Background of the light mode, steps 1 to 5. */
export const lightBackgrounds: readonly string[] = Object.freeze([
  '#c8cdd4',
  '#dde0e5',
  '#f0f2f5',
  '#f7f8fa',
  '#ffffff',
]);

/** Background of the dark mode, steps 1 to 5. */
export const darkBackgrounds: readonly string[] = Object.freeze([
  '#000000',
  '#1a1a1a',
  '#333333',
  '#4d4d4d',
  '#666666',
]);

export type PaletteToken =
  | '--color-bg'
  | '--color-surface'
  | '--color-surface-2'
  | '--color-border'
  | '--color-border-md'
  | '--color-text'
  | '--color-text-muted'
  | '--color-text-hint'
  | '--color-miniplayer-bg'
  | '--color-datalist-bg'
  | '--color-card-bg';

/** The colours of each mode; `--color-bg` and `--color-datalist-bg` are then set by the step. */
export const modePalettes: Readonly<Record<ThemeMode, Readonly<Record<PaletteToken, string>>>> =
  Object.freeze({
    light: Object.freeze({
      '--color-bg': '#f0f2f5',
      '--color-surface': '#ffffff',
      '--color-surface-2': '#f5f7fa',
      '--color-border': 'rgba(0,0,0,0.07)',
      '--color-border-md': 'rgba(0,0,0,0.12)',
      '--color-text': '#1a1a1a',
      '--color-text-muted': 'rgba(0,0,0,0.5)',
      '--color-text-hint': 'rgba(0,0,0,0.3)',
      '--color-miniplayer-bg': '#f5f7fa',
      '--color-datalist-bg': '#ffffff',
      '--color-card-bg': '#f5f7fa',
    }),
    dark: Object.freeze({
      '--color-bg': '#0f1117',
      '--color-surface': '#1a1d27',
      '--color-surface-2': '#12141c',
      '--color-border': 'rgba(255,255,255,0.06)',
      '--color-border-md': 'rgba(255,255,255,0.1)',
      '--color-text': '#ffffff',
      '--color-text-muted': 'rgba(255,255,255,0.45)',
      '--color-text-hint': 'rgba(255,255,255,0.25)',
      '--color-miniplayer-bg': '#1a1d27',
      '--color-datalist-bg': '#0f1117',
      '--color-card-bg': '#1a1d27',
    }),
  });

const hexColour = /^#[0-9a-fA-F]{6}$/;

/** True for "#" followed by exactly six hexadecimal digits. */
export function isHexColour(value: unknown): value is string {
  return typeof value === 'string' && hexColour.test(value);
}

/** "#FF6B35" with alpha 0.15 gives "rgba(255,107,53,0.15)". */
export function hexToRgba(hex: string, alpha: number): string {
  const r = parseInt(hex.slice(1, 3), 16);
  const g = parseInt(hex.slice(3, 5), 16);
  const b = parseInt(hex.slice(5, 7), 16);
  return `rgba(${r},${g},${b},${alpha})`;
}

/** The background step actually shown: rounded to a whole number and kept within 1..5. */
export function backgroundStep(value: unknown, whenAbsent: number): number {
  const step = typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : whenAbsent;
  return Math.min(5, Math.max(1, step));
}

function lookup<V>(table: Readonly<Record<string, V>>, key: unknown): V | undefined {
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key)
    ? table[key]
    : undefined;
}

/** Row height for a font size key, or undefined when the key has no entry. */
export function rowHeightFor(fontSize: unknown): number | undefined {
  return lookup(rowHeights, fontSize);
}

/**
 * The tokens for a theme, in the order they are written. Unknown font keys fall back to the
 * "md" sizes and the system stack. An accent that is not "#" and six hexadecimal digits would
 * give no usable colour at all, so the default accent is written instead.
 */
export function themeTokens(theme: Partial<Theme>): Record<string, string> {
  const dark = theme.mode === 'dark';
  const tokens: Record<string, string> = { ...modePalettes[dark ? 'dark' : 'light'] };

  const background = dark
    ? darkBackgrounds[backgroundStep(theme.bgIntensityDark, 1) - 1]
    : lightBackgrounds[backgroundStep(theme.bgIntensityLight, 3) - 1];
  tokens['--color-bg'] = background;
  tokens['--color-datalist-bg'] = background;

  const accent = isHexColour(theme.primaryColor) ? theme.primaryColor : defaultTheme.primaryColor;
  tokens['--color-primary'] = accent;
  tokens['--color-primary-dim'] = hexToRgba(accent, 0.15);
  tokens['--color-primary-mid'] = hexToRgba(accent, 0.5);
  tokens['--color-primary-text'] = hexToRgba(accent, 0.9);

  tokens['--font-size-base'] = lookup(fontSizes, theme.fontSize) ?? fontSizes.md;
  tokens['--font-size-list'] = lookup(listFontSizes, theme.fontSize) ?? listFontSizes.md;
  tokens['--font-family'] = lookup(fontFamilies, theme.fontFamily) ?? fontFamilies.system;
  return tokens;
}

/** Writes the theme's tokens on the document root (or on the element given). */
export function applyTheme(
  theme: Partial<Theme>,
  root: HTMLElement = document.documentElement,
): void {
  for (const [name, value] of Object.entries(themeTokens(theme))) {
    root.style.setProperty(name, value);
  }
}

/**
 * The stored `appTheme` completed from `defaultTheme`: every field that is missing, or not even
 * of the right kind (not a text, an accent that is no "#RRGGBB" colour, a step that is no
 * number), takes its default. Texts of the right kind are kept as stored, so an unknown font
 * size stays in the theme and only its tokens fall back.
 */
export function completeTheme(stored: unknown): Theme {
  const theme: Theme = { ...defaultTheme };
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return theme;
  const s = stored as Record<string, unknown>;
  if (typeof s.mode === 'string') theme.mode = s.mode as ThemeMode;
  if (isHexColour(s.primaryColor)) theme.primaryColor = s.primaryColor;
  if (typeof s.fontSize === 'string') theme.fontSize = s.fontSize as FontSizeKey;
  if (typeof s.fontFamily === 'string') theme.fontFamily = s.fontFamily as FontFamilyKey;
  if (typeof s.bgIntensityLight === 'number' && Number.isFinite(s.bgIntensityLight)) {
    theme.bgIntensityLight = s.bgIntensityLight;
  }
  if (typeof s.bgIntensityDark === 'number' && Number.isFinite(s.bgIntensityDark)) {
    theme.bgIntensityDark = s.bgIntensityDark;
  }
  return theme;
}
