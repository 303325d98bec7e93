// @vitest-environment jsdom
// The theme store against the real key-value store bridge of the headless host: each test gets a
// fresh host on its own data folder, so "config.json" is a real file the test can read and spoil.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../platform/transport';
import {
  releaseHeadlessHost,
  attachHeadlessHost,
  type HeadlessHost,
} from '../platform/testing/headlessHost';
import { defaultTheme, type Theme } from './theme';
import { initTheme, useThemeStore } from './themeStore';

const token = (name: string) => document.documentElement.style.getPropertyValue(name).trim();
const state = () => useThemeStore.getState();

describe('theme store', () => {
  let dataDir: string;
  let host: HeadlessHost | null = null;

  const startHost = async () => {
    host = await attachHeadlessHost({ dataDir, cacheDir: join(dataDir, '..', 'cache') });
    return host;
  };
  const stopHost = async () => {
    if (host) await releaseHeadlessHost(host);
    host = null;
  };
  const configPath = () => join(dataDir, 'config.json');
  const storedTheme = () => JSON.parse(readFileSync(configPath(), 'utf8')).appTheme as Theme;

  beforeEach(() => {
    const temp = mkdtempSync(join(tmpdir(), 'kir-theme-'));
    dataDir = join(temp, 'data');
    mkdirSync(dataDir, { recursive: true });
    document.documentElement.removeAttribute('style');
    useThemeStore.setState({ theme: { ...defaultTheme } });
  });
  afterEach(async () => {
    await stopHost();
    rmSync(join(dataDir, '..'), { recursive: true, force: true });
  });

  it('with nothing stored shows the light default theme and writes nothing', async () => {
    await startHost();
    await initTheme();
    expect(state().theme).toEqual(defaultTheme);
    expect(token('--color-bg')).toBe('#f0f2f5');
    expect(token('--color-surface')).toBe('#ffffff');
    expect(token('--color-primary')).toBe('#FF6B35');
    expect(token('--font-size-base')).toBe('14px');
    let stored: unknown;
    try {
      stored = JSON.parse(readFileSync(configPath(), 'utf8')).appTheme;
    } catch {
      stored = undefined; // no file at all is just as good
    }
    expect(stored).toBeUndefined();
  });

  it.each([
    {
      name: 'only the mode stored',
      file: { appTheme: { mode: 'dark' } },
      theme: { ...defaultTheme, mode: 'dark' },
      bg: '#000000',
      base: '14px',
    },
    {
      name: 'an unknown font size stored',
      file: { appTheme: { fontSize: 'xl', bgIntensityLight: 2.6 } },
      theme: { ...defaultTheme, fontSize: 'xl', bgIntensityLight: 2.6 },
      bg: '#f0f2f5',
      base: '14px',
    },
    {
      name: 'a stored theme that is not an object',
      file: { appTheme: 'dark', other: 1 },
      theme: { ...defaultTheme },
      bg: '#f0f2f5',
      base: '14px',
    },
    {
      name: 'a complete stored theme',
      file: {
        appTheme: {
          mode: 'dark',
          primaryColor: '#9B8EFF',
          fontSize: 'sm',
          fontFamily: 'montserrat',
          bgIntensityLight: 1,
          bgIntensityDark: 3,
        },
      },
      theme: {
        mode: 'dark',
        primaryColor: '#9B8EFF',
        fontSize: 'sm',
        fontFamily: 'montserrat',
        bgIntensityLight: 1,
        bgIntensityDark: 3,
      },
      bg: '#333333',
      base: '12px',
    },
  ])('loads $name, completed from the defaults', async ({ file, theme, bg, base }) => {
    writeFileSync(configPath(), JSON.stringify(file));
    await startHost();
    await initTheme();
    expect(state().theme).toEqual(theme);
    expect(token('--color-bg')).toBe(bg);
    expect(token('--font-size-base')).toBe(base);
  });

  it('falls back to the defaults, without failing, when config.json is no JSON', async () => {
    writeFileSync(configPath(), '{"appTheme": {"mode": "dark"');
    await startHost();
    useThemeStore.setState({ theme: { ...defaultTheme, mode: 'dark' } });
    await expect(initTheme()).resolves.toBeUndefined();
    expect(state().theme).toEqual(defaultTheme);
    expect(token('--color-bg')).toBe('#f0f2f5');
    // The spoilt file is left as it was.
    expect(readFileSync(configPath(), 'utf8')).toBe('{"appTheme": {"mode": "dark"');
  });

  it('stores every change as the complete theme and loads it again in a new session', async () => {
    await startHost();
    await initTheme();

    await state().setMode('dark');
    await state().setBgIntensity(4);
    expect(state().theme.bgIntensityDark).toBe(4);
    expect(state().theme.bgIntensityLight).toBe(3);
    expect(token('--color-bg')).toBe('#4d4d4d');
    expect(storedTheme()).toEqual({ ...defaultTheme, mode: 'dark', bgIntensityDark: 4 });

    await state().setMode('light');
    expect(token('--color-bg')).toBe('#f0f2f5');
    await state().setBgIntensity(5);
    expect(state().theme.bgIntensityDark).toBe(4);
    expect(token('--color-bg')).toBe('#ffffff');

    await state().setPrimaryColor('#1DB954');
    expect(token('--color-primary-dim')).toBe('rgba(29,185,84,0.15)');
    await state().setFontSize('lg');
    expect(token('--font-size-list')).toBe('15px');
    await state().setFontFamily('inter');
    expect(token('--font-family')).toBe("'Inter', sans-serif");
    await state().setTheme({ mode: 'dark', fontSize: undefined });

    const expected: Theme = {
      mode: 'dark',
      primaryColor: '#1DB954',
      fontSize: 'lg',
      fontFamily: 'inter',
      bgIntensityLight: 5,
      bgIntensityDark: 4,
    };
    expect(state().theme).toEqual(expected);
    expect(storedTheme()).toEqual(expected);
    expect(Object.keys(storedTheme()).sort()).toEqual(Object.keys(defaultTheme).sort());

    // A new program start on the same data folder.
    await stopHost();
    document.documentElement.removeAttribute('style');
    useThemeStore.setState({ theme: { ...defaultTheme } });
    await startHost();
    await initTheme();
    expect(state().theme).toEqual(expected);
    expect(token('--color-bg')).toBe('#4d4d4d');
    expect(token('--color-primary')).toBe('#1DB954');
  });

  it('keeps other settings of config.json when it stores the theme', async () => {
    writeFileSync(configPath(), JSON.stringify({ language: 'pt', appTheme: { mode: 'dark' } }));
    await startHost();
    await initTheme();
    await state().setFontSize('sm');
    const file = JSON.parse(readFileSync(configPath(), 'utf8'));
    expect(file.language).toBe('pt');
    expect(file.appTheme).toEqual({ ...defaultTheme, mode: 'dark', fontSize: 'sm' });
  });

  it('without a host: defaults on loading, a change shows at once but fails to store', async () => {
    // No host at all, as in a page opened outside the program.
    setTransport(null);
    useThemeStore.setState({ theme: { ...defaultTheme, mode: 'dark' } });
    await initTheme();
    expect(state().theme).toEqual(defaultTheme);
    expect(token('--color-surface')).toBe('#ffffff');

    await expect(state().setMode('dark')).rejects.toBe('el host no está disponible');
    expect(state().theme.mode).toBe('dark');
    expect(token('--color-surface')).toBe('#1a1d27');
  });
});
