// @vitest-environment jsdom
// The folders screen when the program's own tag reader fails, through a headless host copied to a
// folder of its own: the host finds its reader beside itself, and there the test puts a stand-in
// that runs the real reader, greets and then dies on every song, or is not executable at all.
// Real folders of generated audio; what the screen says and what the database keeps are checked.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { headlessBinary } from '../platform/testing/headlessHost';
import { setTransport } from '../platform/transport';
import type { SessionsHost } from '../sessions/data/testSupport';
import { attachSessionsUi } from '../sessions/uiTestSupport';
import { getCollectionByRuta, getPersonalItemsByCollection } from '.';
import { MyFolders } from './MyFolders';
import { cardNames, cardOf, toastText } from './screenTestSupport';
import { writeTestSong } from './testSupport';


type ReaderMode = 'lee' | 'muere' | 'no-ejecutable';

describe('folders screen when the tag reader fails', () => {
  let env: SessionsHost;
  let root: string;
  let reader: string;
  const setReader = (mode: ReaderMode) => {
    writeFileSync(join(root, 'modo'), mode);
    chmodSync(reader, mode === 'no-ejecutable' ? 0o600 : 0o700);
  };

  beforeAll(async () => {
    root = mkdtempSync(join(tmpdir(), 'kir-lector-'));
    const program = join(root, 'programa');
    mkdirSync(program);
    copyFileSync(headlessBinary(), join(program, 'kir-headless'));
    chmodSync(join(program, 'kir-headless'), 0o755);
    reader = join(program, 'kir-tag-reader');
    const real = join(dirname(headlessBinary()), 'kir-tag-reader');
    // "muere": greets as the reader does (a 16-byte message), then ends at the first song.
    writeFileSync(
      reader,
      `#!/bin/sh\nif [ "$(cat '${join(root, 'modo')}')" = muere ]; then printf '\\020\\000\\000\\000kir-tag-reader 1' >&0; exit 1; fi\nexec '${real}'\n`,
    );
    setReader('lee');
    const before = process.env.KIR_HEADLESS;
    process.env.KIR_HEADLESS = join(program, 'kir-headless');
    try {
      env = await attachSessionsUi();
    } finally {
      if (before === undefined) delete process.env.KIR_HEADLESS;
      else process.env.KIR_HEADLESS = before;
    }
    setTransport(env.counted.host.post);
  });
  afterAll(async () => {
    await env.release();
    rmSync(root, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await env.reset();
    setReader('lee');
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  async function addFolder(folder: string) {
    await env.counted.host.scriptDialogs([{ ok: folder }]);
    fireEvent.click(screen.getByTestId('myfolders-add'));
    await waitFor(() => expect(screen.getByTestId('myfolders-add').hasAttribute('disabled')).toBe(true));
    await waitFor(() => expect(screen.getByTestId('myfolders-add').hasAttribute('disabled')).toBe(false));
  }
  async function rescan(nombre: string) {
    fireEvent.click(within(cardOf(nombre)).getByTestId('folder-card-rescan'));
    fireEvent.click(screen.getByTestId('rescan-folder-confirm'));
    await waitFor(() => expect(screen.getByTestId('myfolders-add').hasAttribute('disabled')).toBe(true));
    await waitFor(() => expect(screen.getByTestId('myfolders-add').hasAttribute('disabled')).toBe(false));
  }
  const itemsOf = async (folder: string) => {
    const collection = (await getCollectionByRuta(folder))!;
    const items = await getPersonalItemsByCollection(collection.id);
    return {
      items: items.map((i) => [i.nombre, i.artista, i.duracion, i.duracion_segundos]),
      totals: [collection.total_mp3s, collection.duracion_total],
    };
  };

  it('a rescan while the reader dies keeps what was stored; an import then lists and counts the unread songs', async () => {
    const folder = join(root, 'Clases');
    await writeTestSong(join(folder, 'pista0.mp3'), { title: 'Canción 0', artist: 'Intérprete 0', seconds: 5 });
    await writeTestSong(join(folder, 'pista1.m4a'), { title: 'Canción 1', artist: 'Intérprete 1', seconds: 3 });
    render(<MyFolders />);
    await screen.findByTestId('myfolders-empty');
    await addFolder(folder);
    await waitFor(() => expect(toastText()).toBe("Colección 'Clases' agregada con 2 canciones"));
    const stored = await itemsOf(folder);
    expect(stored).toEqual({
      items: [
        ['Canción 0', 'Intérprete 0', '00:00:05', 5],
        ['Canción 1', 'Intérprete 1', '00:00:03', 3],
      ],
      totals: [2, 8],
    });

    // The reader dies on every song; a new file appears meanwhile.
    setReader('muere');
    await writeTestSong(join(folder, 'pista2.mp3'), { title: 'Canción 2', seconds: 2 });
    await rescan('Clases');
    expect(toastText()).toBe(
      'Reescaneo OK - 2 actualizados, 1 nuevos, 0 eliminados. 3 canciones no se pudieron leer: las que ya estaban conservan sus datos; reescaneá más tarde para leerlas.',
    );
    expect(screen.getByTestId('myfolders-toast').dataset.toastType).toBe('error');
    expect(await itemsOf(folder)).toEqual({
      items: [...stored.items, ['pista2', null, '00:00:00', 0]],
      totals: [3, 8],
    });

    // An import while it dies lists the songs under their file names and says how many.
    const other = join(root, 'Otra');
    await writeTestSong(join(other, 'suelta.mp3'), { title: 'Suelta', seconds: 2 });
    await addFolder(other);
    expect(toastText()).toBe(
      "Colección 'Otra' agregada con 1 canciones. 1 canciones no se pudieron leer: se listan con el nombre del archivo; reescaneá la carpeta para leerlas de nuevo.",
    );
    expect((await itemsOf(other)).items).toEqual([['suelta', null, '00:00:00', 0]]);

    // With the reader back, a rescan reads them again.
    setReader('lee');
    await rescan('Clases');
    expect(toastText()).toBe('Reescaneo OK - 3 actualizados, 0 nuevos, 0 eliminados');
    expect(await itemsOf(folder)).toEqual({
      items: [...stored.items, ['Canción 2', null, '00:00:02', 2]],
      totals: [3, 10],
    });
    await rescan('Otra');
    expect((await itemsOf(other)).items).toEqual([['Suelta', null, '00:00:02', 2]]);
  });

  it('a reader that cannot start fails the import and the rescan with its own message, changing nothing', async () => {
    const folder = join(root, 'Lunes');
    await writeTestSong(join(folder, 'uno.mp3'), { title: 'Uno', seconds: 2 });
    render(<MyFolders />);
    await screen.findByTestId('myfolders-empty');
    await addFolder(folder);
    await waitFor(() => expect(cardNames()).toEqual(['Lunes']));

    setReader('no-ejecutable');
    const message =
      'No se pudo iniciar el lector de etiquetas del programa, así que no se leyó ninguna canción y no se cambió nada. Reinstalá el programa e intentá de nuevo.';
    await rescan('Lunes');
    expect(toastText()).toBe(message);
    expect(screen.getByTestId('rescan-folder-modal')).toBeTruthy();
    expect((await itemsOf(folder)).items).toEqual([['Uno', null, '00:00:02', 2]]);

    const other = join(root, 'Martes');
    await writeTestSong(join(other, 'dos.mp3'), { title: 'Dos', seconds: 2 });
    await addFolder(other);
    expect(toastText()).toBe(message);
    expect(cardNames()).toEqual(['Lunes']);
    expect(await getCollectionByRuta(other)).toBeNull();
  });
});
