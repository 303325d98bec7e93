// Promoting personal songs into the catalogue through the real SQL bridge and file commands of
// the headless host, on the migrated small sample catalogue (a fresh copy for each test) with a
// music root and personal files in temporary folders.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setMusicBasePath } from '../music/musicPaths';
import { addPersonalCollection, sessionsHostForTests } from '../sessions/data/testSupport';
import { run, sql } from '../sessions/uiTestSupport';
import { ensurePersonalProcedencia, PERSONAL_PROCEDENCIA } from './personalProcedencia';
import {
  promotedExtension,
  promotedLocation,
  MUSIC_ROOT_NOT_GRANTED,
  promoteToCatalog,
  type PromotableItem,
  type PromotionForm,
} from './promoteToCatalog';

describe('where a promoted song goes', () => {
  it('takes its subfolder from the song id and its extension from the file name', () => {
    const locations: Array<[number, number, string, string]> = [
      [1234, 9001, 'mp3', 'P9001\\M14\\1234.mp3'],
      [1240, 9001, 'mp3', 'P9001\\M00\\1240.mp3'],
      [1239, 9001, 'm4a', 'P9001\\M19\\1239.m4a'],
      [5, 12, 'mp3', 'P12\\M05\\5.mp3'],
    ];
    for (const [id, collection, extension, expected] of locations) {
      expect(promotedLocation(id, collection, extension), `${id}`).toBe(expected);
    }
    const extensions: Array<[string, string]> = [
      ['/musica/Tema.MP3', 'mp3'],
      ['/musica/Tema.M4a', 'm4a'],
      ['/musica/sin-punto', 'mp3'],
      ['/mi.carpeta/sin-punto', 'mp3'],
      ['C:\\Música\\vivo.en.estudio.m4a', 'm4a'],
      ['/musica/acaba-en-punto.', 'mp3'],
    ];
    for (const [path, expected] of extensions) expect(promotedExtension(path), path).toBe(expected);
  });
});

describe('promoteToCatalog', () => {
  const env = sessionsHostForTests();
  let root: string;
  let sources: string;
  beforeAll(() => {
    root = join(env.counted.host.dataDir, 'Musica');
    sources = join(env.counted.host.dataDir, 'personal');
  });
  beforeEach(async () => {
    rmSync(root, { recursive: true, force: true });
    rmSync(sources, { recursive: true, force: true });
    mkdirSync(root, { recursive: true });
    mkdirSync(sources, { recursive: true });
    await setMusicBasePath(root);
  });

  /** A personal song whose file holds `content`. */
  function personalSong(fileName: string, content = `bytes de ${fileName}`): PromotableItem {
    const path = join(sources, fileName);
    writeFileSync(path, content);
    return { source: 'personal', ruta_personal: path, duracion: '00:03:10' };
  }

  /** A form with the first performer and language and the first `exercises` exercises of the catalogue. */
  async function form(exercises = 2, nombre = 'Tema promovido'): Promise<PromotionForm> {
    const [performer] = await sql<{ id: number; nombre: string }>('SELECT id, nombre FROM kir_interpretes ORDER BY id LIMIT 1');
    const [language] = await sql<{ id: number; nombre: string }>('SELECT id, nombre FROM kir_idiomas ORDER BY id LIMIT 1');
    const chosen = await sql<{ id: number; nombre: string }>('SELECT id, nombre FROM kir_ejercicios_esp ORDER BY id LIMIT $1', [
      exercises,
    ]);
    await ensurePersonalProcedencia();
    return {
      nombre,
      idProcedencia: PERSONAL_PROCEDENCIA,
      idInterprete: performer.id,
      idIdioma: language.id,
      idLinea1: null,
      idLinea2: null,
      infoArchivo: 'Grabado en casa',
      ejercicios: chosen.map((e) => e.id),
      labels: {
        coleccion: 'PERSONAL',
        interprete: performer.nombre,
        idioma: language.nombre,
        linea1: null,
        linea2: null,
        ejercicios: chosen.map((e) => e.nombre),
      },
    };
  }

  /** Makes the next song id `next`: songs from it on are removed with their links, one just below it is added. */
  async function nextSongIdIs(next: number) {
    await run('DELETE FROM kir_temasejercicios_esp WHERE id_tema >= $1', [next]);
    await run('DELETE FROM kir_temas WHERE id >= $1', [next]);
    if (next > 1) await run("INSERT OR IGNORE INTO kir_temas (id, nombre, ubicacion) VALUES ($1, 'relleno', '')", [next - 1]);
  }

  const targetOf = (location: string) => join(root, ...location.split('\\'));
  const promotions = () => sql<Record<string, unknown>>('SELECT * FROM catalog_promotions ORDER BY id');

  it('copies the file into the collection folder of the new id and writes the song, its links and the record', async () => {
    const cases = [
      { next: 1234, file: 'Mañana.MP3', location: 'P9001\\M14\\1234.mp3' },
      { next: 1240, file: 'sin-extension', location: 'P9001\\M00\\1240.mp3' },
      { next: 5, file: 'corto.m4a', location: 'P9001\\M05\\5.m4a' },
    ];
    for (const c of cases) {
      await nextSongIdIs(c.next);
      const item = personalSong(c.file);
      const chosen = await form();
      const id = await promoteToCatalog(item, chosen);
      expect(id, c.file).toBe(c.next);
      expect(readFileSync(targetOf(c.location), 'utf8'), c.file).toBe(`bytes de ${c.file}`);
      expect(existsSync(item.ruta_personal ?? ''), `${c.file}: the personal file stays`).toBe(true);
      const [song] = await sql<Record<string, unknown>>('SELECT * FROM kir_temas WHERE id = $1', [id]);
      expect(song, c.file).toMatchObject({
        nombre: 'Tema promovido',
        id_interprete: chosen.idInterprete,
        id_procedencia: 9001,
        id_idioma: chosen.idIdioma,
        id_linea1: null,
        id_linea2: null,
        info_archivo: 'Grabado en casa',
        duracion: '00:03:10',
        ubicacion: c.location,
        filtroduplicados: 0,
      });
      const links = await sql<{ id_ejercicio: number }>('SELECT id_ejercicio FROM kir_temasejercicios_esp WHERE id_tema = $1 ORDER BY id', [id]);
      expect(links.map((l) => l.id_ejercicio), c.file).toEqual(chosen.ejercicios);
      const record = (await promotions()).at(-1);
      expect(record, c.file).toMatchObject({
        nombre: 'Tema promovido',
        artista: chosen.labels.interprete,
        duracion: '00:03:10',
        ubicacion: c.location,
        coleccion: 'PERSONAL',
        idioma: chosen.labels.idioma,
        linea1: null,
        linea2: null,
        info_archivo: 'Grabado en casa',
        ejercicios: JSON.stringify(chosen.labels.ejercicios),
      });
      expect(String(record?.uuid)).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      expect(String(record?.created_at)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    }
  });

  it('asks for a stored music root the host does not let it write, and copies only once granted', async () => {
    // A root outside the data folder, stored in the settings file without the folder dialog: the
    // host does not let the page write it until the user picks it there.
    const cases: Array<{ name: string; answer: unknown; promoted: boolean }> = [
      { name: 'the user confirms the stored root', answer: 'same', promoted: true },
      { name: 'the user cancels the dialog', answer: null, promoted: false },
    ];
    for (const c of cases) {
      const outside = mkdtempSync(join(tmpdir(), 'kir-raiz-'));
      await setMusicBasePath(outside);
      await nextSongIdIs(4321);
      const songs = await sql('SELECT COUNT(*) AS n FROM kir_temas');
      await env.counted.host.scriptDialogs([{ ok: c.answer === 'same' ? outside : c.answer }]);
      const attempt = promoteToCatalog(personalSong('Concedida.mp3'), await form(1));
      if (c.promoted) {
        expect(await attempt, c.name).toBe(4321);
        expect(readFileSync(join(outside, 'P9001', 'M01', '4321.mp3'), 'utf8'), c.name).toBe('bytes de Concedida.mp3');
      } else {
        await expect(attempt, c.name).rejects.toThrow(MUSIC_ROOT_NOT_GRANTED);
        expect(existsSync(join(outside, 'P9001')), c.name).toBe(false);
        expect(await sql('SELECT COUNT(*) AS n FROM kir_temas'), c.name).toEqual(songs);
      }
      rmSync(outside, { recursive: true, force: true });
    }
  });

  it('refuses the checks before touching anything', async () => {
    const chosen = await form();
    const present = personalSong('ok.mp3');
    const cases: Array<{ name: string; item: PromotableItem; form?: PromotionForm; root?: string; error: string }> = [
      { name: 'a catalogue song', item: { ...present, source: undefined }, error: 'No es un tema personal' },
      { name: 'no path', item: { ...present, ruta_personal: '' }, error: 'El tema no tiene ruta de archivo' },
      { name: 'no exercise', item: present, form: { ...chosen, ejercicios: [] }, error: 'Elegí al menos un ejercicio' },
      {
        name: 'a missing file',
        item: { ...present, ruta_personal: join(sources, 'no-existe.mp3') },
        error: `Archivo no encontrado: ${join(sources, 'no-existe.mp3')}`,
      },
      { name: 'no music root', item: present, root: '', error: 'Configurá la carpeta de música en Ajustes antes de promover' },
    ];
    const songs = async () => Number((await sql<{ n: number }>('SELECT COUNT(*) AS n FROM kir_temas'))[0].n);
    const before = await songs();
    for (const c of cases) {
      await setMusicBasePath(c.root ?? root);
      await expect(promoteToCatalog(c.item, c.form ?? chosen), c.name).rejects.toThrow(c.error);
    }
    expect(await songs()).toBe(before);
    expect(await promotions()).toEqual([]);
  });

  /** A file an earlier promotion left at the target of `location`. */
  function leftBehind(location: string, content = 'la canción de antes'): string {
    const target = targetOf(location);
    mkdirSync(join(target, '..'), { recursive: true });
    writeFileSync(target, content);
    return target;
  }

  it('replaces a file at the target that nothing refers to', async () => {
    await nextSongIdIs(1234);
    const target = leftBehind('P9001\\M14\\1234.mp3');
    // Another song's file of another extension at the same id is not the target.
    const other = leftBehind('P9001\\M14\\1234.m4a', 'otra');
    const id = await promoteToCatalog(personalSong('nuevo.mp3'), await form());
    expect(id).toBe(1234);
    expect(readFileSync(target, 'utf8')).toBe('bytes de nuevo.mp3');
    expect(readFileSync(other, 'utf8')).toBe('otra');
    expect(await sql('SELECT ubicacion FROM kir_temas WHERE id = 1234')).toEqual([{ ubicacion: 'P9001\\M14\\1234.mp3' }]);
  });

  /** Makes something refer to the file at the target of song `songId` (location `location`). */
  type Reference = (songId: number, location: string) => Promise<void>;
  const personalAt = async (table: 'personal_items' | 'personal_temasclases', path: string) => {
    const collection = await addPersonalCollection('Mis temas');
    const item = await sql<{ id: number }>(
      `INSERT INTO personal_items (collection_id, nombre, ruta_archivo, created_at, uuid)
       VALUES ($1, 'Personal', $2, '2024-01-01T00:00:00.000Z', $3) RETURNING id`,
      [collection, table === 'personal_items' ? path : '/musica/otro.mp3', `item-${path}`],
    );
    if (table === 'personal_temasclases') {
      await run(
        `INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, ruta_archivo)
         VALUES ((SELECT MIN(id) FROM kir_clases), $1, 99, 'Personal', $2)`,
        [item[0].id, path],
      );
    }
  };
  it.each<[string, Reference]>([
    [
      'a catalogue song stored there (spelt with other case and separators)',
      async (_songId, location) => {
        await run('UPDATE kir_temas SET ubicacion = $1 WHERE id = (SELECT MIN(id) FROM kir_temas)', [
          location.toUpperCase().replace(/\\/g, '/'),
        ]);
      },
    ],
    [
      'a session item of the song id the target is made of',
      async (songId) => {
        await run(
          'INSERT INTO kir_temasclases (id_clase, id_tema, id_ejercicio, orden) VALUES ((SELECT MIN(id) FROM kir_clases), $1, 1, 99)',
          [songId],
        );
      },
    ],
    ['a personal song of a session at that path', (_songId, location) => personalAt('personal_temasclases', targetOf(location))],
    ['a personal song of the library at that path', (_songId, location) => personalAt('personal_items', targetOf(location))],
  ])('keeps a file at the target that %s refers to, and takes the next id whose target is free', async (_name, refer) => {
    await nextSongIdIs(1234);
    const kept = leftBehind('P9001\\M14\\1234.mp3');
    await refer(1234, 'P9001\\M14\\1234.mp3');
    // The next target holds a file in use too; the one after it is free.
    const alsoKept = leftBehind('P9001\\M15\\1235.mp3', 'también en uso');
    await run("UPDATE kir_temas SET ubicacion = 'P9001\\M15\\1235.mp3' WHERE id = 1233");

    const id = await promoteToCatalog(personalSong('nuevo.mp3'), await form());
    expect(id).toBe(1236);
    expect(readFileSync(kept, 'utf8')).toBe('la canción de antes');
    expect(readFileSync(alsoKept, 'utf8')).toBe('también en uso');
    expect(readFileSync(targetOf('P9001\\M16\\1236.mp3'), 'utf8')).toBe('bytes de nuevo.mp3');
    expect(await sql('SELECT ubicacion FROM kir_temas WHERE id = 1236')).toEqual([{ ubicacion: 'P9001\\M16\\1236.mp3' }]);
  });

  it('a failing link step leaves no file, no song, no links and no record', async () => {
    await nextSongIdIs(1234);
    const chosen = await form(2);
    // The second link fails after the first was written.
    await run(
      `CREATE TRIGGER fallo_enlace BEFORE INSERT ON kir_temasejercicios_esp
       WHEN NEW.id_ejercicio = ${chosen.ejercicios[1]}
       BEGIN SELECT RAISE(ABORT, 'enlace rechazado'); END`,
    );
    const item = personalSong('falla.mp3');
    await expect(promoteToCatalog(item, chosen)).rejects.toThrow('enlace rechazado');
    expect(existsSync(targetOf('P9001\\M14\\1234.mp3'))).toBe(false);
    expect(existsSync(item.ruta_personal ?? '')).toBe(true);
    expect(await sql('SELECT 1 FROM kir_temas WHERE id = 1234')).toEqual([]);
    expect(await sql('SELECT 1 FROM kir_temasejercicios_esp WHERE id_tema = 1234')).toEqual([]);
    expect(await promotions()).toEqual([]);
  });

  it('two promotions started together get different ids and both files', async () => {
    await nextSongIdIs(1234);
    const chosen = await form(1);
    const ids = await Promise.all([
      promoteToCatalog(personalSong('uno.mp3'), { ...chosen, nombre: 'Uno' }),
      promoteToCatalog(personalSong('dos.m4a'), { ...chosen, nombre: 'Dos' }),
    ]);
    expect([...ids].sort()).toEqual([1234, 1235]);
    const rows = await sql<{ id: number; nombre: string; ubicacion: string }>(
      'SELECT id, nombre, ubicacion FROM kir_temas WHERE id IN (1234, 1235) ORDER BY id',
    );
    expect(rows).toHaveLength(2);
    for (const row of rows) {
      const file = row.nombre === 'Uno' ? 'uno.mp3' : 'dos.m4a';
      expect(readFileSync(targetOf(row.ubicacion), 'utf8')).toBe(`bytes de ${file}`);
    }
    expect((await promotions()).map((p) => p.nombre).sort()).toEqual(['Dos', 'Uno']);
  });

  it('makes the personal collection once, also when asked twice at once', async () => {
    await run('DELETE FROM kir_procedencias WHERE id_nuevo = 9001');
    expect(await Promise.all([ensurePersonalProcedencia(), ensurePersonalProcedencia()])).toEqual([9001, 9001]);
    expect(await ensurePersonalProcedencia()).toBe(9001);
    expect(await sql('SELECT id, id_nuevo, nombre, mostrar, filtrada FROM kir_procedencias WHERE id_nuevo = 9001')).toEqual([
      { id: 9001, id_nuevo: 9001, nombre: 'PERSONAL', mostrar: 1, filtrada: 1 },
    ]);

    // A collection already holding the key 9001 under another number keeps it.
    await run('DELETE FROM kir_procedencias WHERE id_nuevo = 9001');
    await run("INSERT INTO kir_procedencias (id, id_nuevo, nombre, filtrada, mostrar) VALUES (9001, 77, 'Otra', 1, 1)");
    const top = Number((await sql<{ m: number }>('SELECT MAX(id) AS m FROM kir_procedencias'))[0].m);
    await ensurePersonalProcedencia();
    expect(await sql('SELECT id, nombre FROM kir_procedencias WHERE id_nuevo = 9001')).toEqual([{ id: top + 1, nombre: 'PERSONAL' }]);
    expect(await sql('SELECT nombre FROM kir_procedencias WHERE id = 9001')).toEqual([{ nombre: 'Otra' }]);
  });
});
