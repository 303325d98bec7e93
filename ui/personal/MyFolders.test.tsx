// @vitest-environment jsdom
// The folders screen on the migrated sample catalogue through the headless host: real folders of
// generated audio, the folder dialog and the yes/no questions answered from the host's script,
// the toasts of each operation, and the local backup of what was just written.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { mkdirSync, mkdtempSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { getDb } from '../db';
import { Database } from '../platform/sql';
import { setTransport } from '../platform/transport';
import { createSession } from '../sessions/data/sessions';
import type { SessionsHost } from '../sessions/data/testSupport';
import { attachSessionsUi } from '../sessions/uiTestSupport';
import { addPersonalItemToSession, findPersonalItemByPath, getCollectionByRuta, getPersonalItemsByCollection } from '.';
import { MyFolders } from './MyFolders';
import { cardNames, cardOf, toastText } from './screenTestSupport';
import { writeTestSong } from './testSupport';

async function select<T = Record<string, unknown>>(sql: string, values: unknown[] = []): Promise<T[]> {
  const db = await getDb();
  return db.select<T>(sql, values);
}


describe('folders screen', () => {
  let env: SessionsHost;
  let music: string;
  /** The dialogs the screen opened: their operation and fields. */
  const dialogs: Array<Record<string, unknown>> = [];

  beforeAll(async () => {
    env = await attachSessionsUi();
    const host = env.counted.host;
    setTransport((channel, payload) => {
      if (channel === 'dialog') dialogs.push(payload as Record<string, unknown>);
      return host.post(channel, payload);
    });
    music = mkdtempSync(join(tmpdir(), 'kir-myfolders-'));
    // Audio in the folder itself and in two of its subfolders; a third subfolder without any.
    await writeTestSong(join(music, 'Clases', 'apertura.mp3'), { title: 'Apertura', seconds: 3 });
    await writeTestSong(join(music, 'Clases', 'Lunes', 'uno.mp3'), { title: 'Uno', seconds: 2 });
    await writeTestSong(join(music, 'Clases', 'Lunes', 'dos.m4a'), { title: 'Dos', seconds: 2 });
    await writeTestSong(join(music, 'Clases', 'Martes', 'tres.mp3'), { title: 'Tres', seconds: 4 });
    mkdirSync(join(music, 'Clases', 'Vacia'), { recursive: true });
    mkdirSync(join(music, 'Sin audio', 'Tampoco'), { recursive: true });
    await writeTestSong(join(music, 'Propia', 'seis.mp3'), { title: 'Seis', seconds: 3 });
    await writeTestSong(join(music, 'Propia', 'siete.mp3'), { title: 'Siete', seconds: 2 });
  });
  afterAll(async () => {
    await env.release();
    rmSync(music, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await env.reset();
    dialogs.length = 0;
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  /** Adds a folder through the screen's button, the folder dialog answering `answer`. */
  async function addFolder(answer: { ok?: unknown; err?: string }) {
    await env.counted.host.scriptDialogs([answer]);
    const before = dialogs.length;
    fireEvent.click(screen.getByTestId('myfolders-add'));
    await waitFor(() => expect(dialogs.length).toBe(before + 1));
    await waitFor(() => expect(screen.getByTestId('myfolders-add').hasAttribute('disabled')).toBe(false));
  }

  it('adds folders with the toast of what was made, and says when a folder holds no audio', async () => {
    render(<MyFolders />);
    await screen.findByTestId('myfolders-empty');
    expect(screen.getByTestId('myfolders-empty').textContent).toBe('Todavía no agregaste ninguna carpeta');

    await addFolder({ ok: join(music, 'Clases') });
    expect(dialogs.at(-1)).toMatchObject({ op: 'open', directory: true, multiple: false, title: 'Elegí una carpeta' });
    await waitFor(() => expect(toastText()).toBe('3 colecciones agregadas con 4 temas'));
    expect(screen.getByTestId('myfolders-toast').dataset.toastType).toBe('info');
    expect(cardNames().sort()).toEqual(['Clases', 'Lunes', 'Martes']);
    expect(within(cardOf('Lunes')).getByTestId('folder-card-totales').textContent).toBe('2 temas · 00:04');
    expect(within(cardOf('Lunes')).getByTestId('folder-card-ruta').textContent).toBe(join(music, 'Clases', 'Lunes'));

    await addFolder({ ok: join(music, 'Propia') });
    await waitFor(() => expect(toastText()).toBe("Colección 'Propia' agregada con 2 canciones"));
    expect(cardNames()[0]).toBe('Propia');

    await addFolder({ ok: join(music, 'Sin audio') });
    await waitFor(() => expect(toastText()).toBe('No se encontraron archivos MP3 o M4A en esa carpeta'));
    expect(screen.getByTestId('myfolders-toast').dataset.toastType).toBe('error');
    expect(cardNames()).toHaveLength(4);

    // A cancelled dialog and a failing one change nothing.
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await addFolder({ ok: null });
    await addFolder({ err: 'sin pantalla' });
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['[MyFolders] Error abriendo selector:']);
    expect(cardNames()).toHaveLength(4);
  });

  it('rescans a collection after its files changed, and leaves it as it was when its folder is gone', async () => {
    const folder = join(music, 'Rescan');
    await writeTestSong(join(folder, 'a.mp3'), { title: 'A', seconds: 2 });
    await writeTestSong(join(folder, 'b.mp3'), { title: 'B', seconds: 2 });
    render(<MyFolders />);
    await screen.findByTestId('myfolders-empty');
    await addFolder({ ok: folder });
    await waitFor(() => expect(cardNames()).toEqual(['Rescan']));

    renameSync(join(folder, 'b.mp3'), join(folder, 'c.mp3'));
    fireEvent.click(within(cardOf('Rescan')).getByTestId('folder-card-rescan'));
    const dialog = screen.getByTestId('rescan-folder-modal');
    expect(dialog.textContent).toContain("Reescanear 'Rescan'");
    expect(dialog.textContent).toContain(`Esto va a actualizar la lista con los archivos actuales en '${folder}'. ¿Continuar?`);
    fireEvent.click(screen.getByTestId('rescan-folder-confirm'));
    await waitFor(() => expect(toastText()).toBe('Reescaneo OK - 1 actualizados, 1 nuevos, 1 eliminados'));
    expect(screen.queryByTestId('rescan-folder-modal')).toBeNull();

    // The folder removed: the scan fails, the dialog stays and the items stay.
    const collection = (await getCollectionByRuta(folder))!;
    rmSync(folder, { recursive: true, force: true });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fireEvent.click(within(cardOf('Rescan')).getByTestId('folder-card-rescan'));
    fireEvent.click(screen.getByTestId('rescan-folder-confirm'));
    await waitFor(() => expect(toastText()).toBe('Error al escanear la carpeta'));
    expect(errors.mock.calls[0][0]).toBe('[MyFolders] Error reescaneando:');
    expect(screen.getByTestId('rescan-folder-modal')).toBeTruthy();
    expect((await getPersonalItemsByCollection(collection.id)).map((i) => i.nombre)).toEqual(['A', 'B']);
  });

  it('asks before a rescan that finds no audio empties a collection used in a session', async () => {
    const folder = join(music, 'Desmontada');
    await writeTestSong(join(folder, 'x.mp3'), { title: 'X', seconds: 2 });
    await writeTestSong(join(folder, 'y.mp3'), { title: 'Y', seconds: 2 });
    render(<MyFolders />);
    await screen.findByTestId('myfolders-empty');
    await addFolder({ ok: folder });
    await waitFor(() => expect(cardNames()).toEqual(['Desmontada']));
    const x = (await findPersonalItemByPath(join(folder, 'x.mp3')))!;
    const session = await createSession('Con la carpeta', '2024-05-01', 1, 0, '');
    await addPersonalItemToSession(session, { nombre: 'X', personal_item_id: x.id, ruta_personal: x.ruta_archivo });
    const places = () => select('SELECT id FROM personal_temasclases WHERE id_clase = $1', [session]);

    // The folder is there but empty, as an unmounted drive's mount point would be.
    rmSync(join(folder, 'x.mp3'));
    rmSync(join(folder, 'y.mp3'));
    const rescan = async (answer: boolean) => {
      await env.counted.host.scriptDialogs([{ ok: answer }]);
      fireEvent.click(within(cardOf('Desmontada')).getByTestId('folder-card-rescan'));
      const before = dialogs.length;
      fireEvent.click(screen.getByTestId('rescan-folder-confirm'));
      await waitFor(() => expect(dialogs.length).toBe(before + 1));
      await waitFor(() => expect(screen.queryByTestId('rescan-folder-modal')).toBeNull());
    };

    await rescan(false);
    expect(dialogs.at(-1)).toMatchObject({
      op: 'ask',
      kind: 'warning',
      title: "Reescanear 'Desmontada'",
      message:
        `No se encontró ningún archivo MP3 o M4A en '${folder}' (¿la carpeta está desconectada o vacía?). ` +
        "Si continuás, se quitarán las 2 canciones de 'Desmontada', también de todas las sesiones que las usan. ¿Continuar?",
      okLabel: 'Reescanear',
      cancelLabel: 'Cancelar',
    });
    expect(toastText() ?? '').not.toMatch(/Reescaneo|Error/);
    expect(await places()).toHaveLength(1);
    expect(within(cardOf('Desmontada')).getByTestId('folder-card-totales').textContent).toBe('2 temas · 00:04');

    await rescan(true);
    await waitFor(() => expect(toastText()).toBe('Reescaneo OK - 0 actualizados, 0 nuevos, 2 eliminados'));
    expect(await places()).toEqual([]);
    expect(within(cardOf('Desmontada')).getByTestId('folder-card-totales').textContent).toBe('0 temas · 00:00');

    // An empty collection is rescanned without a question.
    fireEvent.click(within(cardOf('Desmontada')).getByTestId('folder-card-rescan'));
    fireEvent.click(screen.getByTestId('rescan-folder-confirm'));
    await waitFor(() => expect(screen.queryByTestId('rescan-folder-modal')).toBeNull());
    expect(dialogs.filter((d) => d.op === 'ask')).toHaveLength(2);
  });

  it('renames a collection, deletes it with the sessions it is in named, and backs up what is committed', async () => {
    const folder = join(music, 'Propia');
    render(<MyFolders />);
    await screen.findByTestId('myfolders-empty');
    await addFolder({ ok: folder });
    await waitFor(() => expect(cardNames()).toEqual(['Propia']));

    fireEvent.click(within(cardOf('Propia')).getByTestId('folder-card-rename'));
    const field = screen.getByTestId('rename-field') as HTMLInputElement;
    const save = screen.getByTestId('rename-save');
    expect(field.value).toBe('Propia');
    expect(document.activeElement).toBe(field);
    for (const text of ['   ', 'Propia', ' Propia ']) {
      fireEvent.change(field, { target: { value: text } });
      expect(save.hasAttribute('disabled'), text).toBe(true);
    }
    fireEvent.change(field, { target: { value: '  Mis ensayos ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(cardNames()).toEqual(['Mis ensayos']));
    expect(screen.queryByTestId('rename-modal')).toBeNull();
    expect((await getCollectionByRuta(folder))!.nombre).toBe('Mis ensayos');

    // Used in one session: the delete dialog says so in amber.
    const collection = (await getCollectionByRuta(folder))!;
    const [item] = await getPersonalItemsByCollection(collection.id);
    const session = await createSession('Usa la carpeta', '2024-05-01', 1, 0, '');
    await addPersonalItemToSession(session, { nombre: item.nombre, personal_item_id: item.id });

    // "Hacer backup ahora": the copy holds the rows just written through the open connection.
    fireEvent.click(screen.getByTestId('myfolders-backup'));
    await waitFor(() => expect(toastText()).toMatch(/^Backup creado en /));
    const backup = toastText()!.slice('Backup creado en '.length);
    expect(backup.startsWith(join(env.counted.host.dataDir, 'backups', 'app.db.auto-'))).toBe(true);
    const copy = await Database.load('sqlite:' + backup);
    try {
      const rows = await copy.select<{ nombre: string; places: number }>(
        `SELECT c.nombre, (SELECT COUNT(*) FROM personal_temasclases WHERE id_clase = $1) AS places
         FROM personal_collections c`,
        [session],
      );
      expect(rows).toEqual([{ nombre: 'Mis ensayos', places: 1 }]);
    } finally {
      await copy.close();
    }

    fireEvent.click(within(cardOf('Mis ensayos')).getByTestId('folder-card-delete'));
    const dialog = await screen.findByTestId('delete-folder-modal');
    expect(dialog.textContent).toContain("Eliminar 'Mis ensayos'");
    expect(dialog.textContent).toContain(
      "Esto eliminará 'Mis ensayos' y sus 2 canciones. Los archivos en tu computadora NO se borrarán.",
    );
    expect(screen.getByTestId('delete-folder-sessions').textContent).toBe(
      'Estas canciones están usadas en 1 sesiones. Se quitarán de todas.',
    );
    // A press on the dimmed layer closes it; the card keeps it open.
    fireEvent.mouseDown(dialog);
    expect(screen.getByTestId('delete-folder-modal')).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId('delete-folder-modal-overlay'));
    expect(screen.queryByTestId('delete-folder-modal')).toBeNull();

    fireEvent.click(within(cardOf('Mis ensayos')).getByTestId('folder-card-delete'));
    fireEvent.click(await screen.findByTestId('delete-folder-confirm'));
    await waitFor(() => expect(toastText()).toBe('Carpeta eliminada'));
    expect(screen.getByTestId('myfolders-empty')).toBeTruthy();
    expect(await select('SELECT id FROM personal_temasclases WHERE id_clase = $1', [session])).toEqual([]);
    expect(await findPersonalItemByPath(join(folder, 'seis.mp3'))).toBeNull();
  });

  it('shows the pseudo-collections of imported playlists as they are stored', async () => {
    const db = await getDb();
    for (const [nombre, ruta] of [
      ['iTunes', '::itunes::'],
      ['Winamp', '::winamp::'],
    ]) {
      await db.execute(
        `INSERT INTO personal_collections (nombre, ruta_carpeta, total_mp3s, duracion_total, fecha_importacion, uuid)
         VALUES ($1, $2, 12, 3725, '2024-01-01T00:00:00.000Z', $3)`,
        [nombre, ruta, `u-${nombre}`],
      );
    }
    render(<MyFolders />);
    await waitFor(() => expect(cardNames().sort()).toEqual(['Winamp', 'iTunes']));
    const itunes = cardOf('iTunes');
    expect(within(itunes).getByTestId('folder-card-ruta').textContent).toBe('Importado de iTunes');
    expect(within(itunes).queryByTestId('folder-card-rescan')).toBeNull();
    expect(within(itunes).getByTestId('folder-card-totales').textContent).toBe('12 temas · 01:02:05');
    const winamp = cardOf('Winamp');
    expect(within(winamp).getByTestId('folder-card-ruta').textContent).toBe('::winamp::');
    // Its rescan is the Winamp dialog's, never the folder rescan; closing it forgets the card.
    fireEvent.click(within(winamp).getByTestId('folder-card-rescan'));
    expect(screen.queryByTestId('rescan-folder-modal')).toBeNull();
    expect(await screen.findByTestId('winamp-rescan')).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId('winamp-rescan-overlay'));
    await waitFor(() => expect(screen.queryByTestId('winamp-rescan')).toBeNull());
  });
});
