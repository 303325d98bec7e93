import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { getDb } from '../db';
import { removeAppDb, attachCountedHost, writeAppDb, type CountedHost } from '../db/testSupport';
import { Store } from '../platform/store';
import { defaultTagColors, loadQuickSearchTags, useSettingsStore } from './SettingsStore';

const TAGS_TABLE = 'CREATE TABLE kir_busqueda (id INTEGER PRIMARY KEY, nombre TEXT)';

describe('the settings store on a real database and settings file', () => {
  let counted: CountedHost;
  let configPath: string;

  const state = () => useSettingsStore.getState();

  /** Writes "config.json" as given and has the store bridge read it again. */
  async function writeConfig(content: string): Promise<void> {
    writeFileSync(configPath, content);
    const config = await Store.load('config.json').catch(() => null);
    await config?.reload().catch(() => undefined);
  }

  const storedConfig = (): Record<string, unknown> =>
    JSON.parse(readFileSync(configPath, 'utf8')) as Record<string, unknown>;

  const rows = async () => (await getDb()).select('SELECT id, nombre FROM kir_busqueda ORDER BY id');

  beforeAll(async () => {
    counted = await attachCountedHost();
    mkdirSync(counted.host.dataDir, { recursive: true });
    configPath = join(counted.host.dataDir, 'config.json');
  });
  afterAll(async () => {
    await counted.release();
  });
  beforeEach(async () => {
    useSettingsStore.setState(useSettingsStore.getInitialState());
    await writeConfig('{}');
    await writeAppDb(counted.host, [TAGS_TABLE]);
  });

  it('loads tags by id, ignoring ids outside 1 to 12, and loads once per run', async () => {
    await writeAppDb(counted.host, [
      TAGS_TABLE,
      "INSERT INTO kir_busqueda VALUES (1, 'Alegría'), (5, NULL), (13, 'trece'), (0, 'cero')",
      "INSERT INTO kir_busqueda VALUES (7, 'siete')",
    ]);
    await state().loadSettings();
    const expected = ['Alegría', '', '', '', '', '', 'siete', '', '', '', '', ''];
    expect(state().quickSearchTags).toEqual(expected);
    expect(state().isLoaded).toBe(true);

    const db = await getDb();
    await db.execute("UPDATE kir_busqueda SET nombre = 'otro' WHERE id = 1");
    await state().loadSettings();
    expect(state().quickSearchTags).toEqual(expected);
  });

  it('takes stored settings only when they have the right shape', async () => {
    const elevenColours = defaultTagColors().slice(0, 11);
    const cases: Array<[string, Record<string, unknown>, Record<string, unknown>]> = [
      [
        'all stored well',
        {
          favoriteName1: ' Estrella ',
          favoriteName2: 'Corazón',
          defaultVolume: 0.4,
          tagColors: Array.from({ length: 12 }, () => ({ bg: '#000000', text: '#eeeeee' })),
        },
        { favoriteName1: ' Estrella ', favoriteName2: 'Corazón', defaultVolume: 0.4 },
      ],
      [
        'wrong shapes',
        { favoriteName1: '   ', favoriteName2: 7, defaultVolume: '0.3', tagColors: elevenColours },
        {
          favoriteName1: 'Favorito 1',
          favoriteName2: 'Favorito 2',
          defaultVolume: 0.7,
          tagColors: defaultTagColors(),
        },
      ],
    ];
    for (const [label, stored, expected] of cases) {
      useSettingsStore.setState(useSettingsStore.getInitialState());
      await writeConfig(JSON.stringify(stored));
      await state().loadSettings();
      expect(state(), label).toMatchObject(expected);
    }
    expect(state().tagColors).toHaveLength(12);
  });

  it('keeps the defaults of the file when the file cannot be read', async () => {
    await writeConfig('[1, 2, 3]');
    await writeAppDb(counted.host, [TAGS_TABLE, "INSERT INTO kir_busqueda VALUES (2, 'dos')"]);
    await state().loadSettings();
    expect(state()).toMatchObject({
      quickSearchTags: ['', 'dos', '', '', '', '', '', '', '', '', '', ''],
      favoriteName1: 'Favorito 1',
      defaultVolume: 0.7,
      isLoaded: true,
    });
  });

  it('keeps every default for the run when the database cannot be opened', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await writeConfig(JSON.stringify({ favoriteName1: 'Guardado', defaultVolume: 0.2 }));
    await removeAppDb(counted.host);
    // A folder where the database file should be: no connection can open it.
    mkdirSync(join(counted.host.dataDir, 'app.db'));
    try {
      await state().loadSettings();
      expect(state()).toMatchObject({ isLoaded: true, favoriteName1: 'Favorito 1', defaultVolume: 0.7 });
      expect(errors.mock.calls.map((c) => c[0])).toContain('[SettingsStore] Error cargando settings:');
    } finally {
      errors.mockRestore();
      await removeAppDb(counted.host);
    }
  });

  it('saves a tag by updating its row or inserting it, cut to 12 characters', async () => {
    await writeAppDb(counted.host, [TAGS_TABLE, "INSERT INTO kir_busqueda VALUES (1, 'uno')"]);
    await state().saveTag(2, 'Tres');
    await state().saveTag(0, 'Primero');
    await state().saveTag(11, 'a'.repeat(20));
    expect(await rows()).toEqual([
      { id: 1, nombre: 'Primero' },
      { id: 3, nombre: 'Tres' },
      { id: 12, nombre: 'a'.repeat(12) },
    ]);
    expect(state().quickSearchTags[11]).toBe('a'.repeat(12));
    await expect(state().saveTag(12, 'trece')).rejects.toThrow(RangeError);
    expect((await rows()).map((r) => r.id)).toEqual([1, 3, 12]);
  });

  it('cuts tags and favourite names by characters, never through one', async () => {
    await writeAppDb(counted.host, [TAGS_TABLE]);
    const flag = '\u{1F1E6}\u{1F1F7}'; // two code points, one flag
    const cases: Array<{ text: string; tag: string; name: string }> = [
      { text: 'abcdefghijklmnopq', tag: 'abcdefghijkl', name: 'abcdefghijklmno' },
      { text: 'ñandú árbol éxito', tag: 'ñandú árbol ', name: 'ñandú árbol éxi' },
      { text: 'a'.repeat(11) + '😀z', tag: 'a'.repeat(11) + '😀', name: 'a'.repeat(11) + '😀z' },
      { text: 'a'.repeat(14) + '😀😀', tag: 'a'.repeat(12), name: 'a'.repeat(14) + '😀' },
      { text: 'a'.repeat(11) + flag, tag: 'a'.repeat(11) + '\u{1F1E6}', name: 'a'.repeat(11) + flag },
      { text: '😀'.repeat(20), tag: '😀'.repeat(12), name: '😀'.repeat(15) },
    ];
    for (const [i, c] of cases.entries()) {
      // Through the real host, which refuses any text holding half a character.
      await state().saveTag(i, c.text);
      expect((await rows()).find((r) => r.id === i + 1)?.nombre, c.text).toBe(c.tag);
      await state().saveFavoriteNameAction('star', c.text);
      expect(storedConfig().favoriteName1, c.text).toBe(c.name);
      state().updateFavoriteName('heart', c.text);
      expect(state().favoriteName2, c.text).toBe(c.name);
    }
  });

  it('updates a tag in memory only while typing', async () => {
    state().updateTag(4, 'escribiendo un texto largo');
    expect(state().quickSearchTags[4]).toBe('escribiendo ');
    expect(await rows()).toEqual([]);
  });

  it('answers empty tags without the table, and a failed save keeps the text and reaches the caller', async () => {
    await writeAppDb(counted.host, ['CREATE TABLE otra (id INTEGER)']);
    expect(await loadQuickSearchTags()).toEqual(Array.from({ length: 12 }, () => ''));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      await expect(state().saveTag(2, 'nuevo')).rejects.toSatisfy((e: unknown) =>
        String(e).includes('no such table: kir_busqueda'),
      );
      expect(errors.mock.calls[0][0]).toBe('[appSettings] Error guardando tag 3:');
      expect(String(errors.mock.calls[0][1])).toContain('kir_busqueda');
    } finally {
      errors.mockRestore();
    }
    expect(state().quickSearchTags[2]).toBe('nuevo');
  });

  it('stores favourite names, the default volume and the tag colours in the settings file', async () => {
    state().updateFavoriteName('heart', 'x'.repeat(20));
    expect(state().favoriteName2).toBe('x'.repeat(15));
    expect(storedConfig().favoriteName2).toBeUndefined();

    await state().saveFavoriteNameAction('star', 'Mi estrella favorita de siempre');
    await state().saveFavoriteNameAction('heart', '');
    await state().setDefaultVolume(0.45);
    await state().setTagColor(3, { bg: '#112233', text: '#000000' });
    const stored = storedConfig();
    expect(stored).toMatchObject({ favoriteName1: 'Mi estrella fav', favoriteName2: '', defaultVolume: 0.45 });
    const colours = stored.tagColors as Array<{ bg: string }>;
    expect(colours).toHaveLength(12);
    expect(colours.map((c) => c.bg)).toEqual(
      Array.from({ length: 12 }, (_, i) => (i === 3 ? '#112233' : '#D85A30')),
    );
    expect(state().favoriteName1).toBe('Mi estrella fav');

    await state().resetTagColors();
    expect(storedConfig().tagColors).toEqual(defaultTagColors());
    expect(state().tagColors).toEqual(defaultTagColors());

    // A blank name is stored as it is; the next run's load gives the default name.
    useSettingsStore.setState(useSettingsStore.getInitialState());
    await state().loadSettings();
    expect(state()).toMatchObject({ favoriteName1: 'Mi estrella fav', favoriteName2: 'Favorito 2', defaultVolume: 0.45 });
  });
});
