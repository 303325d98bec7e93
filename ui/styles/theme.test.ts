// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, expect, it } from 'vitest';
import { applyTheme, completeTheme, defaultTheme, primaryColors, rowHeightFor, type Theme } from './theme';

// The design's own values, written out: the module's tables must match them.
const SYSTEM_FONTS = "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";
const ACCENTS: Array<[string, string, string]> = [
  ['Celeste', '#4FA3F7', 'rgba(79,163,247,0.15)'],
  ['Naranja', '#FF6B35', 'rgba(255,107,53,0.15)'],
  ['Verde', '#1DB954', 'rgba(29,185,84,0.15)'],
  ['Violeta', '#9B8EFF', 'rgba(155,142,255,0.15)'],
  ['Rosa', '#FF6B9D', 'rgba(255,107,157,0.15)'],
  ['Ámbar', '#FFB020', 'rgba(255,176,32,0.15)'],
];
const LIGHT_STEPS = ['#c8cdd4', '#dde0e5', '#f0f2f5', '#f7f8fa', '#ffffff'];
const DARK_STEPS = ['#000000', '#1a1a1a', '#333333', '#4d4d4d', '#666666'];
const LIGHT_PALETTE = {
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
};
const DARK_PALETTE = {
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
};

const root = () => document.documentElement;
const token = (name: string) => root().style.getPropertyValue(name).trim();
const withDefaults = (partial: Record<string, unknown>) =>
  ({ ...defaultTheme, ...partial }) as Theme;

beforeEach(() => {
  root().removeAttribute('style');
});

describe('applyTheme', () => {
  const cases: Array<{ name: string; theme: Theme; expected: Record<string, string> }> = [
    {
      name: 'default theme: light palette, step 3, orange accent, medium text',
      theme: withDefaults({}),
      expected: {
        '--color-bg': '#f0f2f5',
        '--color-datalist-bg': '#f0f2f5',
        '--color-surface': '#ffffff',
        '--color-text': '#1a1a1a',
        '--color-border': 'rgba(0,0,0,0.07)',
        '--color-primary': '#FF6B35',
        '--color-primary-dim': 'rgba(255,107,53,0.15)',
        '--color-primary-mid': 'rgba(255,107,53,0.5)',
        '--color-primary-text': 'rgba(255,107,53,0.9)',
        '--font-size-base': '14px',
        '--font-size-list': '13px',
        '--font-family': SYSTEM_FONTS,
      },
    },
    {
      name: 'dark mode takes the dark palette and its own step (1 by default)',
      theme: withDefaults({ mode: 'dark' }),
      expected: {
        '--color-bg': '#000000',
        '--color-datalist-bg': '#000000',
        '--color-surface': '#1a1d27',
        '--color-surface-2': '#12141c',
        '--color-text': '#ffffff',
        '--color-text-muted': 'rgba(255,255,255,0.45)',
        '--color-card-bg': '#1a1d27',
      },
    },
    {
      name: 'a mode other than exactly "dark" is light',
      theme: withDefaults({ mode: 'Dark' }),
      expected: { '--color-surface': '#ffffff', '--color-bg': '#f0f2f5' },
    },
    {
      name: 'dark step 4, light step ignored',
      theme: withDefaults({ mode: 'dark', bgIntensityDark: 4, bgIntensityLight: 5 }),
      expected: { '--color-bg': '#4d4d4d', '--color-datalist-bg': '#4d4d4d' },
    },
    {
      name: 'light step 2.6 rounds to 3',
      theme: withDefaults({ bgIntensityLight: 2.6 }),
      expected: { '--color-bg': '#f0f2f5' },
    },
    {
      name: 'light step 0 is clamped to 1',
      theme: withDefaults({ bgIntensityLight: 0 }),
      expected: { '--color-bg': '#c8cdd4' },
    },
    {
      name: 'light step 9 is clamped to 5',
      theme: withDefaults({ bgIntensityLight: 9 }),
      expected: { '--color-bg': '#ffffff', '--color-datalist-bg': '#ffffff' },
    },
    {
      name: 'dark step -3 is clamped to 1',
      theme: withDefaults({ mode: 'dark', bgIntensityDark: -3 }),
      expected: { '--color-bg': '#000000' },
    },
    {
      name: 'missing steps give 3 in light and 1 in dark',
      theme: { mode: 'dark', primaryColor: '#FF6B35' } as Theme,
      expected: { '--color-bg': '#000000' },
    },
    {
      name: 'green accent',
      theme: withDefaults({ primaryColor: '#1DB954' }),
      expected: {
        '--color-primary': '#1DB954',
        '--color-primary-dim': 'rgba(29,185,84,0.15)',
        '--color-primary-mid': 'rgba(29,185,84,0.5)',
        '--color-primary-text': 'rgba(29,185,84,0.9)',
      },
    },
    {
      name: 'lower-case accent is written as given',
      theme: withDefaults({ primaryColor: '#9b8eff' }),
      expected: { '--color-primary': '#9b8eff', '--color-primary-dim': 'rgba(155,142,255,0.15)' },
    },
    {
      name: 'an accent that is no #RRGGBB colour falls back to the default accent',
      theme: withDefaults({ primaryColor: 'red' }),
      expected: { '--color-primary': '#FF6B35', '--color-primary-dim': 'rgba(255,107,53,0.15)' },
    },
    {
      name: 'small text',
      theme: withDefaults({ fontSize: 'sm' }),
      expected: { '--font-size-base': '12px', '--font-size-list': '11px' },
    },
    {
      name: 'large text',
      theme: withDefaults({ fontSize: 'lg' }),
      expected: { '--font-size-base': '16px', '--font-size-list': '15px' },
    },
    {
      name: 'unknown font size falls back to the medium sizes',
      theme: withDefaults({ fontSize: 'xl' }),
      expected: { '--font-size-base': '14px', '--font-size-list': '13px' },
    },
    {
      name: 'Roboto',
      theme: withDefaults({ fontFamily: 'roboto' }),
      expected: { '--font-family': "'Roboto', sans-serif" },
    },
    {
      name: 'Montserrat',
      theme: withDefaults({ fontFamily: 'montserrat' }),
      expected: { '--font-family': "'Montserrat', sans-serif" },
    },
    {
      name: 'Inter',
      theme: withDefaults({ fontFamily: 'inter' }),
      expected: { '--font-family': "'Inter', sans-serif" },
    },
    {
      name: 'unknown family (even an inherited object key) falls back to the system stack',
      theme: withDefaults({ fontFamily: 'constructor' }),
      expected: { '--font-family': "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif" },
    },
  ];

  it.each(cases)('$name', ({ theme, expected }) => {
    applyTheme(theme);
    for (const [name, value] of Object.entries(expected)) {
      expect(token(name), name).toBe(value);
    }
  });

  it('offers the preset accents in their order, and takes each and every background step', () => {
    expect(Object.entries(primaryColors)).toEqual(ACCENTS.map(([name, colour]) => [name, colour]));
    for (const [name, colour, dim] of ACCENTS) {
      applyTheme(withDefaults({ primaryColor: colour }));
      expect(token('--color-primary'), name).toBe(colour);
      expect(token('--color-primary-dim'), name).toBe(dim);
    }
    for (let step = 1; step <= 5; step++) {
      applyTheme(withDefaults({ bgIntensityLight: step }));
      expect(token('--color-bg'), `light ${step}`).toBe(LIGHT_STEPS[step - 1]);
      expect(token('--color-datalist-bg'), `light ${step}`).toBe(LIGHT_STEPS[step - 1]);
      applyTheme(withDefaults({ mode: 'dark', bgIntensityDark: step }));
      expect(token('--color-bg'), `dark ${step}`).toBe(DARK_STEPS[step - 1]);
    }
  });

  it('writes the whole dark palette in the dark mode', () => {
    applyTheme(withDefaults({ mode: 'dark' }));
    const expected = { ...DARK_PALETTE, '--color-bg': '#000000', '--color-datalist-bg': '#000000' };
    for (const [name, value] of Object.entries(expected)) expect(token(name), name).toBe(value);
  });

  it('switching from dark back to light overwrites every palette token', () => {
    applyTheme(withDefaults({ mode: 'dark', bgIntensityDark: 2 }));
    applyTheme(withDefaults({ mode: 'light', bgIntensityLight: 4 }));
    const expected = {
      ...LIGHT_PALETTE,
      '--color-bg': '#f7f8fa',
      '--color-datalist-bg': '#f7f8fa',
    };
    for (const [name, value] of Object.entries(expected)) expect(token(name), name).toBe(value);
  });

  it('writes on the element it is given', () => {
    const element = document.createElement('div');
    applyTheme(withDefaults({ mode: 'dark' }), element);
    expect(element.style.getPropertyValue('--color-bg')).toBe('#000000');
    expect(token('--color-bg')).toBe('');
  });
});

describe('completeTheme', () => {
  const cases: Array<{ name: string; stored: unknown; expected: Theme }> = [
    { name: 'nothing stored', stored: null, expected: { ...defaultTheme } },
    { name: 'undefined', stored: undefined, expected: { ...defaultTheme } },
    { name: 'not an object', stored: 'dark', expected: { ...defaultTheme } },
    { name: 'an array', stored: ['dark'], expected: { ...defaultTheme } },
    {
      name: 'only the mode',
      stored: { mode: 'dark' },
      expected: {
        mode: 'dark',
        primaryColor: '#FF6B35',
        fontSize: 'md',
        fontFamily: 'system',
        bgIntensityLight: 3,
        bgIntensityDark: 1,
      },
    },
    {
      name: 'a complete theme is kept',
      stored: {
        mode: 'dark',
        primaryColor: '#4FA3F7',
        fontSize: 'lg',
        fontFamily: 'inter',
        bgIntensityLight: 5,
        bgIntensityDark: 2,
      },
      expected: {
        mode: 'dark',
        primaryColor: '#4FA3F7',
        fontSize: 'lg',
        fontFamily: 'inter',
        bgIntensityLight: 5,
        bgIntensityDark: 2,
      },
    },
    {
      name: 'an unknown font size text is kept, so rows find no height for it',
      stored: { fontSize: 'xl' },
      expected: { ...defaultTheme, fontSize: 'xl' as Theme['fontSize'] },
    },
    {
      name: 'fractional and out-of-range steps are kept and only clamped when applied',
      stored: { bgIntensityLight: 2.6, bgIntensityDark: 9 },
      expected: { ...defaultTheme, bgIntensityLight: 2.6, bgIntensityDark: 9 },
    },
    {
      name: 'values of the wrong kind take the defaults',
      stored: {
        mode: 1,
        primaryColor: 'orange',
        fontSize: null,
        fontFamily: {},
        bgIntensityLight: '4',
        bgIntensityDark: null,
        extra: true,
      },
      expected: { ...defaultTheme },
    },
    {
      name: 'an accent with too few digits takes the default',
      stored: { primaryColor: '#FFF' },
      expected: { ...defaultTheme },
    },
  ];

  it.each(cases)('$name', ({ stored, expected }) => {
    expect(completeTheme(stored)).toEqual(expected);
  });

  it('row heights exist only for the three sizes', () => {
    expect([rowHeightFor('sm'), rowHeightFor('md'), rowHeightFor('lg')]).toEqual([36, 40, 46]);
    expect(rowHeightFor(completeTheme({ fontSize: 'xl' }).fontSize)).toBeUndefined();
    expect(rowHeightFor('toString')).toBeUndefined();
  });
});

describe('base style sheet', () => {
  const sheet = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'index.css'), 'utf8');
  const block = (opening: string) => {
    const start = sheet.indexOf(opening);
    expect(start, opening).toBeGreaterThanOrEqual(0);
    return sheet.slice(start, sheet.indexOf('}', start));
  };
  const declared = (text: string, name: string) =>
    new RegExp(`${name}:\\s*([^;]+);`).exec(text)?.[1].replace(/\s+/g, '');

  // The sheet's starting tokens are the dark palette with the default accent; they must not drift
  // away from the tables applyTheme writes.
  it.each([':root {', '@theme {'])('%s starts with the dark palette and default accent', (at) => {
    const text = block(at);
    for (const [name, value] of Object.entries(DARK_PALETTE)) {
      expect(declared(text, name), name).toBe(value);
    }
    expect(declared(text, '--color-primary')).toBe(defaultTheme.primaryColor.toLowerCase());
    expect(declared(text, '--color-primary-dim')).toBe('#ff6b3526');
    expect(declared(text, '--color-primary-mid')).toBe('#ff6b3580');
    expect(declared(text, '--color-primary-text')).toBe('#ff6b35e6');
  });

  it('starts with the medium text size and the system stack with Roboto', () => {
    const text = block(':root {');
    expect(declared(text, '--font-size-base')).toBe('14px');
    expect(declared(text, '--font-family')).toBe(
      `-apple-system,BlinkMacSystemFont,'SegoeUI',Roboto,sans-serif`,
    );
  });
});
