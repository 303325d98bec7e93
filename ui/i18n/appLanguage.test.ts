// The stored language through the real key-value store of the headless host: "config.json" is a
// real file in the host's temporary application data folder.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Store } from '../platform/store';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { currentLanguage, initLanguage, setAppLanguage, setLanguageByName, translate } from './index';

describe('the stored language', () => {
  let host: HeadlessHost;
  let configFile: string;

  beforeAll(async () => {
    host = await attachHeadlessHost();
    configFile = join(host.dataDir, 'config.json');
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** Puts "config.json" in place (or removes it) and makes the store read it again. */
  async function givenConfig(content: Record<string, unknown> | null): Promise<void> {
    if (content === null) rmSync(configFile, { force: true });
    else writeFileSync(configFile, JSON.stringify(content, null, 2));
    await (await Store.load('config.json', { autoSave: true })).reload();
  }

  const storedLanguage = (): unknown =>
    existsSync(configFile) ? JSON.parse(readFileSync(configFile, 'utf8')).appLanguage : undefined;

  const webView = (language: string) => vi.stubGlobal('navigator', { language, languages: [language] });

  it.each([
    ['no setting, web view pt-BR', null, 'pt-BR', 'pt', undefined],
    ['no setting, web view ja', null, 'ja', 'es', undefined],
    ['no setting, web view es-AR', {}, 'es-AR', 'es', undefined],
    ['stored en wins over web view de', { appLanguage: 'en' }, 'de-DE', 'en', 'en'],
    ['stored it, web view without a language', { appLanguage: 'it' }, '', 'it', 'it'],
    ['stored ru is ignored and kept', { appLanguage: 'ru' }, 'fr-FR', 'fr', 'ru'],
    ['stored EN is no code', { appLanguage: 'EN' }, 'de', 'de', 'EN'],
    ['stored number is ignored', { appLanguage: 7 }, 'ja', 'es', 7],
  ])('starts: %s', async (_case, config, tag, language, storedAfter) => {
    await givenConfig(config);
    webView(tag);
    await initLanguage();
    expect(currentLanguage()).toBe(language);
    expect(storedLanguage()).toEqual(storedAfter);
  });

  it('starts in the web view language when "config.json" cannot be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    writeFileSync(configFile, '{ not json');
    await expect((await Store.load('config.json')).reload()).rejects.toBeTypeOf('string');
    webView('it-IT');
    await initLanguage();
    expect(currentLanguage()).toBe('it');
    expect(warn).toHaveBeenCalledWith('[i18n] No se pudo leer appLanguage:', expect.anything());
    expect(readFileSync(configFile, 'utf8')).toBe('{ not json');
    await givenConfig(null);
  });

  it('setAppLanguage stores a supported code and switches at once', async () => {
    await givenConfig({ appTheme: { mode: 'dark' } });
    webView('es');
    await initLanguage();
    await setAppLanguage('de');
    expect(currentLanguage()).toBe('de');
    expect(translate('desktop.nav.settings', 'Ajustes')).toBe('Einstellungen');
    expect(JSON.parse(readFileSync(configFile, 'utf8'))).toEqual({
      appTheme: { mode: 'dark' },
      appLanguage: 'de',
    });
  });

  it.each(['ru', 'EN', 'pt-BR', ''])('setAppLanguage ignores the unsupported code %j', async (code) => {
    await givenConfig({ appLanguage: 'fr' });
    webView('fr');
    await initLanguage();
    await setAppLanguage(code);
    expect(currentLanguage()).toBe('fr');
    expect(storedLanguage()).toBe('fr');
  });

  it.each([
    ['Inglés', 'en', 'en'],
    ['Portugués', 'pt', 'pt'],
    ['Alemán', 'de', 'de'],
    ['Español', 'es', 'es'],
    ['English', 'it', 'it'],
    ['inglés', 'it', 'it'],
    ['Ingles', 'it', 'it'],
    ['', 'it', 'it'],
  ])('setLanguageByName(%j) leaves the language %s, stored %s', async (name, language, stored) => {
    await givenConfig({ appLanguage: 'it' });
    webView('es');
    await initLanguage();
    expect(currentLanguage()).toBe('it');
    await setLanguageByName(name);
    expect(currentLanguage()).toBe(language);
    expect(storedLanguage()).toBe(stored);
  });

  it('the account language replaces an earlier stored choice, which the next start uses', async () => {
    await givenConfig({ appLanguage: 'fr' });
    webView('fr');
    await initLanguage();
    await setLanguageByName('Italiano');
    await (await Store.load('config.json')).reload();
    webView('de');
    await initLanguage();
    expect(currentLanguage()).toBe('it');
    expect(translate('common.retry', 'Reintentar')).toBe('Reintentar');
  });
});
