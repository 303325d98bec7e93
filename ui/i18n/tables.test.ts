import { describe, expect, it } from 'vitest';
import { supportedLanguages } from './languages';
import {
  flattenTable,
  keysWithoutTable,
  placeholdersOf,
  spanishOnlyKeys,
  translationTables,
} from './tables';

const spanish = flattenTable(translationTables.es);
const others = supportedLanguages.filter((code) => code !== 'es');

const namespaces = [
  'auth',
  'biblioteca',
  'common',
  'desktop',
  'editSong',
  'music',
  'myFolders',
  'nuevaNota',
  'promote',
  'received',
  'schedule',
  'select',
  'sessions',
  'share',
  'shareSession',
  'videos',
];

describe('the six translation tables', () => {
  it('the Spanish table has its sixteen namespaces and only texts as leaves', () => {
    expect(Object.keys(translationTables.es).sort()).toEqual([...namespaces].sort());
    for (const [key, text] of spanish) {
      expect(typeof text, key).toBe('string');
      expect(text.length, key).toBeGreaterThan(0);
      expect(key.split('.').length, key).toBeLessThanOrEqual(5);
    }
  });

  it('holds the Spanish-only keys in Spanish and none of the keys without a table', () => {
    for (const key of spanishOnlyKeys) expect(spanish.has(key), key).toBe(true);
    for (const key of Object.keys(keysWithoutTable)) {
      for (const code of supportedLanguages) {
        expect(flattenTable(translationTables[code]).has(key), `${code}: ${key}`).toBe(false);
      }
    }
  });

  it.each(others)('%s has exactly the Spanish keys less the Spanish-only ones', (code) => {
    const table = flattenTable(translationTables[code]);
    const expected = [...spanish.keys()].filter((key) => !spanishOnlyKeys.includes(key));
    const extra = [...table.keys()].filter((key) => !spanish.has(key));
    const missing = expected.filter((key) => !table.has(key));
    const spanishOnlyPresent = spanishOnlyKeys.filter((key) => table.has(key));
    expect(extra).toEqual([]);
    expect(missing).toEqual([]);
    expect(spanishOnlyPresent).toEqual([]);
    for (const [key, text] of table) {
      expect(typeof text, `${code}: ${key}`).toBe('string');
      expect(text.length, `${code}: ${key}`).toBeGreaterThan(0);
    }
  });

  it.each(others)('%s keeps exactly the placeholders of every Spanish text', (code) => {
    const wrong: string[] = [];
    for (const [key, text] of flattenTable(translationTables[code])) {
      const expected = placeholdersOf(spanish.get(key) ?? '');
      if (placeholdersOf(text).join(',') !== expected.join(',')) wrong.push(key);
    }
    expect(wrong).toEqual([]);
  });

  it('uses no plural suffixes of the translation library', () => {
    for (const code of supportedLanguages) {
      for (const key of flattenTable(translationTables[code]).keys()) {
        expect(key, `${code}: ${key}`).not.toMatch(/_(zero|one|two|few|many|other)$/);
      }
    }
  });

  it.each([
    ['desktop.nav.music', ['Músicas', 'Músicas', 'Musik', 'Music', 'Musiques', 'Musiche']],
    ['desktop.nav.sessions', ['Sesiones', 'Sessões', 'Sitzungen', 'Sessions', 'Séances', 'Sessioni']],
    [
      'desktop.nav.myfolders',
      ['Mis Carpetas', 'Minhas Pastas', 'Meine Ordner', 'My Folders', 'Mes dossiers', 'Le mie cartelle'],
    ],
    [
      'desktop.nav.biblioteca',
      ['Biblioteca', 'Biblioteca', 'Bibliothek', 'Library', 'Bibliothèque', 'Biblioteca'],
    ],
    ['desktop.nav.enlaces', ['Enlaces', 'Links', 'Links', 'Links', 'Liens', 'Collegamenti']],
    [
      'desktop.nav.videos',
      ['Videoteca', 'Videoteca', 'Videothek', 'Video library', 'Vidéothèque', 'Videoteca'],
    ],
    [
      'desktop.nav.settings',
      ['Ajustes', 'Configurações', 'Einstellungen', 'Settings', 'Paramètres', 'Impostazioni'],
    ],
    [
      'desktop.app.starting',
      ['Iniciando...', 'Iniciando...', 'Starten...', 'Starting...', 'Démarrage...', 'Avvio...'],
    ],
    [
      'desktop.settings.cloud.auto_ok',
      ['Respaldado OK', 'Backup concluído', 'Sicherung OK', 'Backup OK', 'Sauvegarde OK', 'Backup OK'],
    ],
    [
      'sessions.biblioteca_sync_notas_plural',
      [
        'Se descargaron {{n}} notas',
        'Foram baixadas {{n}} notas',
        '{{n}} Notizen heruntergeladen',
        '{{n}} notes downloaded',
        '{{n}} notes téléchargées',
        '{{n}} note scaricate',
      ],
    ],
    [
      'sessions.biblioteca_sync_texto_tres',
      [
        '{{a}}, {{b}} y {{c}}',
        '{{a}}, {{b}} e {{c}}',
        '{{a}}, {{b}} und {{c}}',
        '{{a}}, {{b}} and {{c}}',
        '{{a}}, {{b}} et {{c}}',
        '{{a}}, {{b}} e {{c}}',
      ],
    ],
  ])('%s reads the same in the six tables as agreed', (key, texts) => {
    const actual = supportedLanguages.map((code) => flattenTable(translationTables[code]).get(key));
    expect(actual).toEqual(texts);
  });

  it.each([
    ['{{a}} y {{b}}', ['a', 'b']],
    ['Reescaneo OK - {{x}} y {{ x }}', ['x']],
    ['sin marcas', []],
    ['{{count}} de {{total}}', ['count', 'total']],
  ])('reads the placeholders of %j', (text, names) => {
    expect(placeholdersOf(text)).toEqual(names);
  });
});
