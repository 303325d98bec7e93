import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { currentLanguage, i18n, initI18n, switchLanguage, translate } from './setup';
import type { LanguageCode } from './languages';

describe('looking texts up', () => {
  beforeAll(async () => {
    vi.stubGlobal('navigator', { language: 'de-AT', languages: ['de-AT'] });
    await initI18n();
    vi.unstubAllGlobals();
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('starts in the web view language and switches again when called once more', async () => {
    expect(i18n.isInitialized).toBe(true);
    expect(currentLanguage()).toBe('de');
    vi.stubGlobal('navigator', { language: 'ja-JP' });
    await initI18n();
    expect(currentLanguage()).toBe('es');
    await switchLanguage('de');
  });

  it.each<[LanguageCode, string, string | undefined, Record<string, unknown> | undefined, string]>([
    // the current language's table
    ['de', 'desktop.nav.music', 'Músicas', undefined, 'Musik'],
    ['it', 'desktop.nav.enlaces', undefined, undefined, 'Collegamenti'],
    // a Spanish-only key shows its Spanish text, whatever the call's default says
    ['de', 'common.retry', 'Retry', undefined, 'Reintentar'],
    ['fr', 'common.noResults', undefined, undefined, 'Sin resultados'],
    // a key no table holds shows the call's Spanish default
    ['de', 'common.cancelar', 'Cancelar', undefined, 'Cancelar'],
    ['en', 'music.col_cancion', 'Canción', undefined, 'Canción'],
    // found nowhere and called without a default: the key itself
    ['en', 'sessions.no_such_key', undefined, undefined, 'sessions.no_such_key'],
    // placeholders, inserted as given (no HTML escaping; React escapes what it renders)
    ['fr', 'sessions.biblioteca_sync_texto_dos', undefined, { a: 'A', b: 'B' }, 'A et B'],
    ['es', 'sessions.biblioteca_sync_texto_dos', undefined, { a: 'A', b: 'B' }, 'A y B'],
    ['en', 'share.success_enviada', undefined, { nombre: '<b>Ana & Bo</b>' }, 'Session sent to <b>Ana & Bo</b>'],
    ['es', 'music.agregado_a_sesion', undefined, { sesion: 'Martes' }, 'Agregado a Martes'],
    // a count only fills its placeholder: plurals are separate keys chosen by the caller
    ['en', 'received.mensaje_plural', undefined, { count: 1 }, 'You have 1 sessions sent by colleagues'],
    ['pt', 'sessions.biblioteca_sync_notas_plural', undefined, { n: 3, count: 3 }, 'Foram baixadas 3 notas'],
    ['de', 'myFolders.temas_count', undefined, { count: 0 }, '0 Titel'],
    // texts with colons are not read as namespace separators
    ['es', 'music.palabras', undefined, undefined, 'Palabras:'],
  ])('in %s, %s (default %j, values %j) reads %j', async (code, key, defaultText, values, text) => {
    await switchLanguage(code);
    expect(translate(key, defaultText, values)).toBe(text);
    if (defaultText !== undefined && values === undefined) {
      expect(i18n.t(key, defaultText)).toBe(text);
    }
  });
});
