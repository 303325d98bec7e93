// Session sharing through the headless host against the development server: the record built
// from a stored session, the share tables, the import of received records and the download, on
// the migrated small sample catalogue in the host's data folder.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { generateCatalogue } from '../../tools/catalogue/generate';
import { setAuthValue, setToken } from '../account/authStore';
import { startAccountHarness, type AccountHarness } from '../account/testSupport';
import { resetNotificationsForTests } from '../content/notificationsStore';
import { getDb, runLocalMigrations } from '../db';
import { appDbPath, removeAppDb } from '../db/testSupport';
import { initI18n } from '../i18n/setup';
import { addPersonalPlace } from '../sessions/data/testSupport';
import type { SessionSummary } from '../sessions/data/types';
import { downloadReceived } from './downloadReceived';
import { importSharedSession } from './importSession';
import { createSharedSession, normalizeReceivedSessions } from './kirShareApi';
import { buscarDestinatario, relayPort, sendMusicMail } from './musicMail';
import { receivedLocation } from './receivedLocation';
import { sendSessionEmail } from './sessionEmail';
import { buildSharedSession, toShareDate, toShareTime } from './shareRecord';
import { getShareHeader, saveCompleteSession } from './shareTables';
import type { ShareItem, SharedSession } from './shareTypes';

const ANA = { email: 'ana@kirelda.test', number: 1041 };
const BRUNO = { email: 'bruno@kirelda.test', number: 2203 };

describe('the pure rules of the record', () => {
  it('writes times, dates and received locations in their travelling forms', () => {
    const times: Array<[string | null, string | null]> = [
      ['', null],
      [null, null],
      ['3:05', '00:03:05'],
      ['1:2', '00:01:02'],
      ['01:02:03', '01:02:03'],
      ['raro', 'raro'],
    ];
    for (const [input, output] of times) expect(toShareTime(input), String(input)).toBe(output);
    const dates: Array<[string | null, string]> = [
      [null, ''],
      ['2024-05-01', '2024-05-01'],
      ['2024-05-01 00:00:00', '2024-05-01'],
      ['1/5/2024 con hora', '1/5/2024 c'],
    ];
    for (const [input, output] of dates) expect(toShareDate(input), String(input)).toBe(output);
    const locations: Array<[string, string]> = [
      ['P3\\M01\\55.mp3', 'P3\\M01\\55.mp3'],
      ['p12/Vals.mp3', 'p12/Vals.mp3'],
      ['C:\\Musica\\P3\\a.mp3', ''],
      ['/home/ana/musica/a.mp3', ''],
      ['\\\\servidor\\P3\\a.mp3', ''],
      ['P3\\..\\..\\secreto.mp3', ''],
      ['Musica\\a.mp3', ''],
      ['P3', ''],
      ['P3\\C:x.mp3', ''],
      ['', ''],
    ];
    for (const [input, output] of locations) expect(receivedLocation(input), input).toBe(output);
    expect([relayPort('587'), relayPort(undefined), relayPort(0), relayPort('25abc'), relayPort(2525)]).toEqual([587, 465, 465, 25, 2525]);
  });

  it('unwraps flat headers and drops entries of unknown shape', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      const list = normalizeReceivedSessions([
        { cabecera: { id: 1 }, ejercicios: [{ orden: 1 }] },
        { id: 2, nombresesion: 'Plana', ejercicios: [{ orden: 1 }, { orden: 2 }] },
        { id: 3 },
        { nombre: 'sin id' },
        'texto',
      ]);
      expect(list.map((r) => [r.cabecera.id, r.ejercicios.length])).toEqual([[1, 1], [2, 2], [3, 0]]);
      expect(list[1].cabecera).toEqual({ id: 2, nombresesion: 'Plana' });
      expect(warn.mock.calls.map((c) => c[0])).toEqual([
        '[KirShareAPI] Session 3: formato desconocido',
        '[KirShareAPI] Session 4: formato desconocido',
      ]);
    } finally {
      warn.mockRestore();
    }
  });
});

describe('sharing sessions', () => {
  let harness: AccountHarness;
  let template = '';

  const logIn = async (email: string) => {
    const answer = await fetch(`${harness.devServer.origin}api/auth/login-device`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email, password: 'kirelda' }),
    });
    const { token, user } = (await answer.json()) as { token: string; user: { id_usuario?: number; name?: string } };
    await setToken(token);
    await setAuthValue('numeroFacilitador', String(user.id_usuario ?? 0));
    await setAuthValue('userData', JSON.stringify(user));
  };

  const freshCatalogue = async () => {
    await removeAppDb(harness.host);
    const { copyFileSync } = await import('node:fs');
    copyFileSync(template, appDbPath(harness.host));
  };

  const one = async <T>(sql: string, values: unknown[] = []): Promise<T> =>
    (await (await getDb()).select<T>(sql, values))[0];
  const count = async (table: string, where = '1 = 1', values: unknown[] = []) =>
    Number((await one<{ n: number }>(`SELECT COUNT(*) AS n FROM ${table} WHERE ${where}`, values)).n);

  // A session of its own with a group, a theme and the given catalogue items; answers its summary.
  const makeSession = async (
    items: Array<Partial<Record<'orden' | 'opttotal' | 'posicioninicial' | 'posicionfinal' | 'comentario', unknown>> & { songId: number; exerciseId: number | null }>,
    groupName: string | null = 'Adultos',
  ): Promise<SessionSummary> => {
    const db = await getDb();
    const id = 9000 + (await count('kir_clases', 'id >= 9000'));
    let groupId: number | null = null;
    if (groupName !== null) {
      groupId = 8000 + id;
      await db.execute('INSERT INTO kir_tipoclases (id, nombre) VALUES ($1, $2)', [groupId, groupName]);
    }
    await db.execute(
      `INSERT INTO kir_clases (id, nombre, fechaclase, id_tipoclase, id_tematica, comentario, papelera)
       VALUES ($1, $2, '2024-05-01 00:00:00', $3, 0, 'Soltar', 0)`,
      [id, `Clase ${id}`, groupId ?? 0],
    );
    for (const item of items) {
      await db.execute(
        `INSERT INTO kir_temasclases (id_clase, id_tema, id_ejercicio, orden, opttotal, posicioninicial,
           posicionfinal, comentario, aliasejercicio, fade, tiempofade, repite)
         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, '', 0, 0, 0)`,
        [id, item.songId, item.exerciseId, item.orden ?? 1, item.opttotal ?? 1, item.posicioninicial ?? '', item.posicionfinal ?? '', item.comentario ?? ''],
      );
    }
    return {
      id,
      name: `Clase ${id}`,
      date: '2024-05-01 00:00:00',
      thematicName: null,
      groupName,
      groupId: groupName === null ? null : groupId,
      tematicaId: 0,
      comentario: 'Soltar',
      id_origen: 0,
      vista_local: 1,
      es_itunes: 0,
      cantidad_ejercicios: items.length,
    };
  };

  // A catalogue song with its exercise, collection and performer, of the sample catalogue.
  const sampleSong = async (offset = 0) =>
    one<{ songId: number; exerciseId: number; nombre: string; duracion: string; ubicacion: string; idNuevo: number }>(
      `SELECT t.id AS songId, te.id_ejercicio AS exerciseId, t.nombre AS nombre, t.duracion AS duracion,
         t.ubicacion AS ubicacion, t.id_procedencia AS idNuevo
       FROM kir_temas t JOIN kir_temasejercicios_esp te ON te.id_tema = t.id
       JOIN kir_ejercicios_esp e ON e.id = te.id_ejercicio
       JOIN kir_procedencias p ON p.id_nuevo = t.id_procedencia
       JOIN kir_interpretes i ON i.id = t.id_interprete
       WHERE t.duracion LIKE '%:%' AND t.ubicacion LIKE 'P%' ORDER BY t.id LIMIT 1 OFFSET $1`,
      [offset],
    );

  beforeAll(async () => {
    harness = await startAccountHarness();
    await initI18n();
    await removeAppDb(harness.host);
    await generateCatalogue({ size: 'small', seed: 3, out: appDbPath(harness.host) });
    await runLocalMigrations();
    await removeAppDb(harness.host).catch(() => undefined);
    // removeAppDb deleted the file: build it once more and keep a copy as the template.
    await generateCatalogue({ size: 'small', seed: 3, out: appDbPath(harness.host) });
    await runLocalMigrations();
    const { closeDb } = await import('../db');
    await closeDb();
    const { copyFileSync } = await import('node:fs');
    template = appDbPath(harness.host) + '.template';
    copyFileSync(appDbPath(harness.host), template);
  });
  afterAll(() => harness.stop());
  beforeEach(async () => {
    await harness.clearAuth();
    await harness.control('reset');
    resetNotificationsForTests();
    await freshCatalogue();
    await logIn(ANA.email);
  });

  it('builds the record of a session: items in order, the defaults, the time and date forms', async () => {
    const song = await sampleSong();
    const session = await makeSession(
      [
        { songId: song.songId, exerciseId: song.exerciseId, orden: 2, opttotal: 1 },
        { songId: song.songId, exerciseId: song.exerciseId, orden: 3, opttotal: 0 },
        { songId: song.songId, exerciseId: song.exerciseId, orden: 4, opttotal: 0, posicioninicial: '1:2', posicionfinal: '01:02:03' },
      ],
      'G'.repeat(60),
    );
    await addPersonalPlace(session.id, 1, { nombre: 'Propio', alias: '  ', duracion: '3:05', artista: 'Ana' });
    const record = await buildSharedSession(session, ANA.number, 'Ana Morales', BRUNO.number, 'desktop');
    expect(record.cabecera).toMatchObject({
      version: 'app',
      id_usuario: ANA.number,
      nombreorigen: 'Ana Morales',
      id_destino: BRUNO.number,
      fechasesion: '2024-05-01',
      nombregrupo: 'G'.repeat(50),
      id_tematica: 0,
      nombretematica: '',
      objetivo: 'Soltar',
      destination_type: 'desktop',
    });
    const [personal, whole, partial, ranged] = record.ejercicios;
    expect(personal).toMatchObject({
      orden: 1,
      id_ejercicio: null,
      nombreejercicio: 'Mis temas',
      nombretema: 'Propio',
      ubicacion: '',
      posicioninicial: '00:00:00',
      posicionfinal: '00:03:05',
      opttotal: 1,
    });
    expect(song.duracion.split(':')).toHaveLength(2);
    const [m, s] = song.duracion.split(':');
    expect(whole).toMatchObject({ orden: 2, posicioninicial: '00:00:00', posicionfinal: `00:${m.padStart(2, '0')}:${s.padStart(2, '0')}`, ubicacion: song.ubicacion });
    expect(whole.id_coleccion).toBe(song.idNuevo);
    expect(whole.nombrecoleccion).not.toBe('');
    expect(partial).toMatchObject({ orden: 3, posicioninicial: '00:00:00', posicionfinal: '00:00:00', opttotal: 0 });
    expect(ranged).toMatchObject({ posicioninicial: '00:01:02', posicionfinal: '01:02:03' });

    const ungrouped = await makeSession([], null);
    expect((await buildSharedSession(ungrouped, 1, 'x', 2, 'celular')).cabecera).toMatchObject({ id_grupo: 0, nombregrupo: 'Sin grupo' });
  });

  const received = (id: number, items: ShareItem[], extra: Record<string, unknown> = {}): SharedSession => ({
    cabecera: {
      id,
      version: 'app',
      id_origen: ANA.number,
      nombreorigen: 'Ana Morales',
      id_destino: BRUNO.number,
      nombresesion: `Recibida ${id}`,
      fechasesion: '2024-06-02',
      nombregrupo: 'Adultos',
      nombretematica: '',
      objetivo: 'Respirar',
      descargado: 0,
      ...extra,
    },
    ejercicios: items,
  });
  const item = (orden: number, extra: ShareItem = {}): ShareItem => ({
    orden,
    nombreejercicio: 'Caminar lento',
    nombrecoleccion: 'Colección recibida',
    nombretema: `Tema recibido ${orden}`,
    nombreinterprete: 'Intérprete recibido',
    duracion: '3:00',
    ubicacion: `P77\\M01\\${orden}.mp3`,
    consigna: 'Suave',
    ...extra,
  });

  it('stores a record once per header, keeps a taken-in mark and leaves nothing of a failed new record', async () => {
    await saveCompleteSession(received(700, [item(1), item(2), item(3)]));
    await (await getDb()).execute('UPDATE kir_share_cabecera SET descargado = 1 WHERE id = 700');
    await saveCompleteSession(received(700, [item(1, { nombretema: 'Segunda' })]));
    expect(await count('kir_share_cabecera', 'id = 700')).toBe(1);
    expect(await (await getDb()).select('SELECT orden, nombretema FROM kir_share_ejercicios WHERE id_cabecera = 700')).toEqual([
      { orden: 1, nombretema: 'Segunda' },
    ]);
    expect((await getShareHeader(700))?.descargado).toBe(1);

    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      await (await getDb()).execute(
        `CREATE TRIGGER tercer_item BEFORE INSERT ON kir_share_ejercicios WHEN NEW.orden = 3
         BEGIN SELECT RAISE(ABORT, 'falla el tercero'); END`,
      );
      await expect(saveCompleteSession(received(701, [item(1), item(2), item(3)]))).rejects.toThrow('falla el tercero');
      expect(await count('kir_share_cabecera', 'id = 701')).toBe(0);
      expect(await count('kir_share_ejercicios', 'id_cabecera = 701')).toBe(0);
      await expect(saveCompleteSession({} as SharedSession)).rejects.toThrow('Invalid session data: cabecera is undefined');
    } finally {
      error.mockRestore();
    }
  });

  it('imports by trimmed, ASCII-folded names, reuses what it created and keeps only catalogue locations', async () => {
    const db = await getDb();
    await db.execute("INSERT INTO kir_tipoclases (id, nombre) VALUES (7001, 'ADULTOS')");
    await db.execute("INSERT INTO kir_favoritos (id, nombre) VALUES (7002, 'MúSICA')");
    const song = await sampleSong(1);
    const stored = await one<{ coleccion: string; interprete: string }>(
      `SELECT p.nombre AS coleccion, i.nombre AS interprete FROM kir_temas t
       JOIN kir_procedencias p ON p.id_nuevo = t.id_procedencia JOIN kir_interpretes i ON i.id = t.id_interprete
       WHERE t.id = $1`,
      [song.songId],
    );
    const record = received(
      710,
      [
        // The stored song, named by its name, performer and collection.
        item(1, { nombretema: ` ${song.nombre} `, nombreinterprete: stored.interprete, nombrecoleccion: stored.coleccion, ubicacion: 'P1\\otra.mp3' }),
        item(2, { ubicacion: 'C:\\Usuarios\\ana\\Privado.mp3' }),
        item(3, { ubicacion: 'P3\\..\\..\\x.mp3', nombreejercicio: '', opttotal: undefined }),
        item(4, { nombretema: 'Tema recibido 2', nombreinterprete: 'Otro intérprete' }),
      ],
      { nombregrupo: '  Adultos ', nombretematica: 'música' },
    );
    const counts = async () => ({
      groups: await count('kir_tipoclases'),
      themes: await count('kir_favoritos'),
      collections: await count('kir_procedencias'),
      exercises: await count('kir_ejercicios_esp'),
      performers: await count('kir_interpretes'),
      songs: await count('kir_temas'),
    });
    const before = await counts();
    const first = await importSharedSession(record);
    const afterFirst = await counts();
    // One collection, one exercise, two performers, three songs (items 2, 3 and 4) are new.
    expect(afterFirst).toEqual({ ...before, collections: before.collections + 1, exercises: before.exercises + 1, performers: before.performers + 2, songs: before.songs + 3 });
    const session = await one<Record<string, unknown>>('SELECT * FROM kir_clases WHERE id = $1', [first]);
    expect(session).toMatchObject({ id_tipoclase: 7001, id_tematica: 7002, fechaclase: '2024-06-02', id_origen: ANA.number, vista_local: 0, comentario: 'Respirar' });

    const rows = await db.select<Record<string, unknown>>(
      `SELECT tc.orden AS orden, tc.id_tema AS id_tema, tc.id_ejercicio AS id_ejercicio, tc.opttotal AS opttotal,
         tc.pausa AS pausa, tc.inicio_lento AS inicio_lento, tc.inicio_segundos AS inicio_segundos,
         t.ubicacion AS ubicacion, t.id_procedencia AS coleccion
       FROM kir_temasclases tc JOIN kir_temas t ON t.id = tc.id_tema WHERE tc.id_clase = $1 ORDER BY tc.orden`,
      [first],
    );
    expect(rows[0]).toMatchObject({ id_tema: song.songId, ubicacion: song.ubicacion });
    expect(rows[1].ubicacion).toBeNull();
    expect(rows[2]).toMatchObject({ ubicacion: null, id_ejercicio: null, opttotal: 0, pausa: 0, inicio_lento: 0, inicio_segundos: 0 });
    expect(rows[3].id_tema).not.toBe(rows[1].id_tema);
    const collection = await one<{ id_nuevo: number }>("SELECT id_nuevo FROM kir_procedencias WHERE nombre = 'Colección recibida'");
    expect(rows[1].coleccion).toBe(collection.id_nuevo);
    expect(await count('kir_temasejercicios_esp', 'id_tema = $1', [rows[1].id_tema])).toBe(1);

    // MÚSICA is not ASCII-folded to música: a new theme.
    const second = await importSharedSession(received(711, record.ejercicios, { nombregrupo: 'ADULTOS', nombretematica: 'MÚSICA' }));
    expect(second).not.toBe(first);
    expect(await counts()).toEqual({ ...afterFirst, themes: afterFirst.themes + 1 });
  });

  it('removes the new session when an item fails, keeping the songs created for the others', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      await (await getDb()).execute(
        `CREATE TRIGGER tercer_tema BEFORE INSERT ON kir_temasclases WHEN NEW.orden = 3
         BEGIN SELECT RAISE(ABORT, 'falla el tercero'); END`,
      );
      const sessions = await count('kir_clases');
      await expect(importSharedSession(received(720, [item(1), item(2), item(3)]))).rejects.toThrow('falla el tercero');
      expect(await count('kir_clases')).toBe(sessions);
      expect(await count('kir_temasclases', "id_clase NOT IN (SELECT id FROM kir_clases)")).toBe(0);
      expect(await count('kir_temas', "nombre IN ('Tema recibido 1', 'Tema recibido 2')")).toBe(2);
    } finally {
      error.mockRestore();
    }
  });

  it('travels from one sample account to another and is taken in once even when offered again', async () => {
    const song = await sampleSong();
    const session = await makeSession([{ songId: song.songId, exerciseId: song.exerciseId, orden: 1 }]);
    await createSharedSession(await buildSharedSession(session, ANA.number, 'Ana Morales', BRUNO.number, 'desktop'));
    // The sender is the token's account: a record claiming another sender is refused.
    await expect(createSharedSession(await buildSharedSession(session, BRUNO.number, 'x', ANA.number, 'desktop'))).rejects.toThrow();

    await harness.clearAuth();
    await logIn(BRUNO.email);
    await harness.control('refuse', { path: 'v1/kir-share/session/501/downloaded', status: 500 });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      const sessions = await count('kir_clases');
      const progress: unknown[] = [];
      expect(await downloadReceived(BRUNO.number, (p) => progress.push(p))).toEqual({ imported: 1, errors: 0 });
      expect(progress).toEqual([{ current: 1, total: 1 }]);
      expect(await count('kir_clases')).toBe(sessions + 1);
      expect((await getShareHeader(501))?.descargado).toBe(1);
      const taken = await one<{ nombre: string; id_origen: number }>('SELECT nombre, id_origen FROM kir_clases ORDER BY id DESC LIMIT 1');
      expect(taken).toEqual({ nombre: session.name, id_origen: ANA.number });

      // The mark failed, so the server offers it again: it is marked, never imported twice.
      expect(await downloadReceived(BRUNO.number)).toEqual({ imported: 1, errors: 0 });
      expect(await count('kir_clases')).toBe(sessions + 1);
      const shares = await harness.control<Array<{ id: number; descargado: number }>>('shares');
      expect(shares.map((s) => [s.id, s.descargado])).toEqual([[501, 1]]);
      expect(await downloadReceived(BRUNO.number)).toEqual({ imported: 0, errors: 0 });
    } finally {
      warn.mockRestore();
    }
  });

  it('marks on the server an import whose local mark failed, and never imports it again', async () => {
    const song = await sampleSong();
    const session = await makeSession([{ songId: song.songId, exerciseId: song.exerciseId, orden: 1 }]);
    const share = async () => createSharedSession(await buildSharedSession(session, ANA.number, 'Ana Morales', BRUNO.number, 'desktop'));
    await share();
    await harness.clearAuth();
    await logIn(BRUNO.email);
    const db = await getDb();
    // The local taken-in mark fails for real: the database refuses the update.
    await db.execute(
      `CREATE TRIGGER sin_marca BEFORE UPDATE OF descargado ON kir_share_cabecera
       BEGIN SELECT RAISE(ABORT, 'marca local rechazada'); END`,
    );
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const serverMarks = async () =>
      (await harness.control<Array<{ id: number; descargado: number }>>('shares')).map((s) => [s.id, s.descargado]);
    try {
      const sessions = await count('kir_clases');
      expect(await downloadReceived(BRUNO.number)).toEqual({ imported: 1, errors: 0 });
      expect(await count('kir_clases')).toBe(sessions + 1);
      expect(await serverMarks()).toEqual([[501, 1]]);
      expect((await getShareHeader(501))?.descargado).toBe(0);
      expect(warn.mock.calls.some((c) => c[0] === '[downloadReceived] markShareHeaderDownloaded falló:' && c[1] === 501)).toBe(true);

      // Both marks fail: the server offers the record again, and it is not imported again.
      await harness.clearAuth();
      await logIn(ANA.email);
      await share();
      await harness.clearAuth();
      await logIn(BRUNO.email);
      await harness.control('refuse', { path: 'v1/kir-share/session/502/downloaded', status: 500 });
      expect(await downloadReceived(BRUNO.number)).toEqual({ imported: 1, errors: 0 });
      expect(await count('kir_clases')).toBe(sessions + 2);
      expect(await serverMarks()).toEqual([[501, 1], [502, 0]]);
      expect(await downloadReceived(BRUNO.number)).toEqual({ imported: 1, errors: 0 });
      expect(await count('kir_clases')).toBe(sessions + 2);
      expect(await serverMarks()).toEqual([[501, 1], [502, 1]]);

      // Once the database takes the marks again, the failed ones are made before anything else.
      await db.execute('DROP TRIGGER sin_marca');
      expect(await downloadReceived(BRUNO.number)).toEqual({ imported: 0, errors: 0 });
      expect([(await getShareHeader(501))?.descargado, (await getShareHeader(502))?.descargado]).toEqual([1, 1]);
      expect(await count('kir_clases')).toBe(sessions + 2);
    } finally {
      warn.mockRestore();
    }
  });

  it('takes in only the records meant for the account and not taken in yet', async () => {
    await harness.clearAuth();
    await logIn(BRUNO.email);
    const data = [
      received(730, [item(1)]),
      received(731, [item(1)], { id_destino: 9999 }),
      received(732, [item(1)], { descargado: 1 }),
      received(733, [item(1)], { descargado: '0' }),
      { ...received(734, [item(1)]).cabecera, ejercicios: [item(1)] },
    ];
    await harness.control('refuse', { path: 'v1/kir-share/received', status: 200, body: { success: true, data } });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      expect(await downloadReceived(BRUNO.number)).toEqual({ imported: 2, errors: 0 });
      expect(warn.mock.calls.filter((c) => c[0] === '[downloadReceived] id_destino mismatch:').map((c) => c[1])).toEqual([731]);
      expect(await count('kir_clases', "nombre IN ('Recibida 730', 'Recibida 734')")).toBe(2);
      expect(await count('kir_clases', "nombre IN ('Recibida 731', 'Recibida 732', 'Recibida 733')")).toBe(0);
    } finally {
      warn.mockRestore();
    }
    await expect(downloadReceived(0)).rejects.toThrow();
  });

  it('asks the server for the summary mail and finds mail recipients', async () => {
    const sessionData = { nombre: 'Clase', fecha: '2024-05-01', grupo: 'Adultos', tematica: '', objetivo: 'Soltar' };
    const items = [{ ejercicio: 'CAMINAR', tema: 'Vals', artista: 'Ana', duracion: '03:05', consigna: 'Suave' }];
    expect(await sendSessionEmail(sessionData, items, 'es')).toEqual({ ok: true, message: 'Mail enviado', mail: ANA.email });
    expect(await harness.control('session-emails')).toEqual([{ sessionData, items, lang: 'es' }]);
    await harness.control('refuse', { path: 'license/session-email', status: 403 });
    expect(await sendSessionEmail(sessionData, items, 'es')).toEqual({ ok: false });
    await harness.control('refuse', { path: 'license/session-email', status: 500, body: { success: false, message: 'caído' } });
    expect(await sendSessionEmail(sessionData, items, 'es')).toEqual({ ok: false, message: 'caído' });
    await harness.clearAuth();
    expect(await sendSessionEmail(sessionData, items, 'es')).toEqual({ ok: false });

    await logIn(ANA.email);
    expect(await buscarDestinatario(BRUNO.number)).toEqual({ id: BRUNO.number, nombre: 'Bruno Siqueira', mail: BRUNO.email });
    expect(await buscarDestinatario(123)).toBeNull();
    await harness.control('refuse', { path: 'desktop/musica/buscar-destinatario', status: 200, body: { status: 'NOT_FOUND' } });
    expect(await buscarDestinatario(BRUNO.number)).toBeNull();
    await harness.control('refuse', { path: 'desktop/musica/buscar-destinatario', status: 500 });
    await expect(buscarDestinatario(BRUNO.number)).rejects.toThrow('Error del servidor (500).');
  });

  it('refuses a song mail without a music root after the relay settings, and a file outside the root', async () => {
    const song = { nombreTema: 'Vals', toEmail: BRUNO.email };
    await expect(sendMusicMail({ ...song, source: 'catalogo', ubicacion: 'P1\\a.mp3' })).rejects.toThrow('No está configurada la carpeta de música.');
    expect((await harness.log()).filter((e) => e.path === 'desktop/musica/smtp-config')).toHaveLength(1);
    const { Store } = await import('../platform/store');
    const { mkdirSync, writeFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const root = join(harness.host.dataDir, 'musica');
    mkdirSync(root, { recursive: true });
    writeFileSync(join(harness.host.dataDir, 'fuera.mp3'), 'x');
    await (await Store.load('config.json', { autoSave: true })).set('musicBasePath', root);
    for (const ubicacion of ['../fuera.mp3', join(harness.host.dataDir, 'fuera.mp3'), 'P1\\falta.mp3']) {
      await expect(sendMusicMail({ ...song, source: 'catalogo', ubicacion }), ubicacion).rejects.toThrow('No se encontró el archivo de audio.');
    }
    await expect(sendMusicMail({ ...song, source: 'personal', ruta_personal: '' })).rejects.toThrow('No se encontró el archivo de audio.');
    await harness.control('refuse', { path: 'desktop/musica/smtp-config', status: 502 });
    await expect(sendMusicMail({ ...song, source: 'personal', ruta_personal: '/x.mp3' })).rejects.toThrow('Error del servidor (502).');
  });
});
