// @vitest-environment jsdom
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getCollectionChoices } from '../music/collectionChoices';
import { applyCollectionFolder, pickMusicBasePath, resolveMusicPath, setMusicBasePath } from '../music/musicPaths';
import type { CollectionChoice } from '../music/types';
import { MissingFileModal } from './MissingFileModal';
import { checkPickedFile, parseCollectionPrefix, preselectedCollection } from './missingFile';
import { sql, attachSessionsUi } from './uiTestSupport';
import { sessionsHostForTests } from './data/testSupport';

interface Song {
  id: number;
  nombre: string;
  ubicacion: string;
}

describe('MissingFileModal', () => {
  const env = sessionsHostForTests(attachSessionsUi);
  let folder: string;
  let root: string;
  let choices: CollectionChoice[];
  let song: Song;
  beforeEach(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kir-faltante-'));
    root = join(folder, 'musica');
    mkdirSync(root);
    // Picked in the settings' folder dialog, as the user does: the host then lets the page copy there.
    await env.counted.host.scriptDialogs([{ ok: root }]);
    expect(await pickMusicBasePath()).toBe(root);
    choices = await getCollectionChoices();
    // An MP3 song of an offered collection.
    const songs = await sql<Song>("SELECT id, nombre, ubicacion FROM kir_temas WHERE ubicacion LIKE '%.mp3' ORDER BY id");
    song = songs.find((s) => choices.some((c) => c.id === parseCollectionPrefix(s.ubicacion)))!;
    return () => rmSync(folder, { recursive: true, force: true });
  });
  afterEach(() => cleanup());

  const pick = (path: string, ...more: Array<{ ok?: unknown }>) => env.counted.host.scriptDialogs([{ ok: path }, ...more]);
  const dialogCalls = (op: string) =>
    env.counted.calls.filter((call) => call.channel === 'dialog' && call.op === op).length;
  const toastText = () => screen.queryByTestId('dialog-toast')?.textContent ?? null;
  const storedLocation = async () =>
    (await sql<{ ubicacion: string }>('SELECT ubicacion FROM kir_temas WHERE id = $1', [song.id]))[0].ubicacion;
  const target = (location: string) => resolveMusicPath(root, location)!;

  async function openDialog() {
    const onClose = vi.fn();
    const onSuccess = vi.fn();
    render(
      <MissingFileModal
        isOpen
        item={{ id_tema: song.id, ubicacion: song.ubicacion, song: song.nombre, name: 'Ejercicio' }}
        onClose={onClose}
        onSuccess={onSuccess}
      />,
    );
    await waitFor(() => expect(screen.getAllByTestId('missing-file-collection').length).toBe(choices.length));
    return { onClose, onSuccess };
  }

  function audioFile(name: string, content: string): string {
    const path = join(folder, name);
    writeFileSync(path, content);
    return path;
  }

  it('copies the picked file to the expected place of the chosen collection and moves the song there', async () => {
    const { onClose, onSuccess } = await openDialog();
    const own = parseCollectionPrefix(song.ubicacion)!;
    expect(screen.getByTestId('missing-file-path').textContent).toBe(target(song.ubicacion));
    const radios = screen.getAllByTestId('missing-file-collection') as HTMLInputElement[];
    expect(radios.find((radio) => radio.checked)?.value).toBe(String(own));

    const other = choices.find((c) => c.id !== own)!;
    fireEvent.click(radios.find((radio) => radio.value === String(other.id))!);
    const expected = applyCollectionFolder(song.ubicacion, other.id);
    expect(screen.getByTestId('missing-file-path').textContent).toBe(target(expected));

    // The kind is told by the extension whatever its case; the copy takes the expected name.
    await pick(audioFile('Grabada en casa.MP3', 'audio nuevo'));
    fireEvent.click(screen.getByTestId('missing-file-add'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(readFileSync(target(expected), 'utf8')).toBe('audio nuevo');
    expect(await storedLocation()).toBe(expected);
  });

  it('refuses a file that is not audio or not of the kind the expected name says', async () => {
    const { onClose } = await openDialog();
    for (const [name, message] of [
      ['grabacion.wav', 'No se pudo copiar el archivo'],
      ['grabacion.m4a', 'El archivo tiene que ser .mp3, como el esperado'],
    ]) {
      await pick(audioFile(name, 'otro audio'));
      fireEvent.click(screen.getByTestId('missing-file-add'));
      await waitFor(() => expect(toastText()).toBe(message));
    }
    expect(onClose).not.toHaveBeenCalled();
    expect(existsSync(target(song.ubicacion))).toBe(false);
    expect(await storedLocation()).toBe(song.ubicacion);
  });

  it('asks before replacing a file that stands at the target', async () => {
    const place = target(song.ubicacion);
    mkdirSync(dirname(place), { recursive: true });
    writeFileSync(place, 'el que estaba');
    const { onClose, onSuccess } = await openDialog();
    const picked = audioFile('nuevo.mp3', 'el nuevo');
    env.counted.calls.length = 0;

    await pick(picked, { ok: false });
    fireEvent.click(screen.getByTestId('missing-file-add'));
    await waitFor(() => expect(dialogCalls('ask')).toBe(1));
    // A second press is taken only once the first has ended; its file dialog is
    // cancelled. So when it opens, the refused question has had its full effect.
    await env.counted.host.scriptDialogs([{ ok: null }]);
    fireEvent.click(screen.getByTestId('missing-file-add'));
    await waitFor(() => expect(dialogCalls('open')).toBe(2));
    // The press ends once its cancelled dialog has answered; a press before that is not taken.
    await env.counted.whenIdle();
    expect(readFileSync(place, 'utf8')).toBe('el que estaba');
    expect(onClose).not.toHaveBeenCalled();

    await pick(picked, { ok: true });
    fireEvent.click(screen.getByTestId('missing-file-add'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(readFileSync(place, 'utf8')).toBe('el nuevo');
  });

  it('does nothing without collections and says so without a music root', async () => {
    await setMusicBasePath('');
    const { onClose } = await openDialog();
    fireEvent.click(screen.getByTestId('missing-file-add'));
    await waitFor(() => expect(toastText()).toBe('No se pudo copiar el archivo'));
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('missing-file rules', () => {
  const offered: CollectionChoice[] = [
    { id: 30, nombre: 'Andina' },
    { id: 12, nombre: 'Brasil' },
  ];

  it.each([
    ['p12\\M01\\05.mp3', 12],
    ['P7\\x.mp3', 30],
    ['Sueltos\\x.mp3', 30],
    ['', 30],
  ])('preselects for %j the collection %i', (location, expected) => {
    expect(preselectedCollection(location, offered)).toBe(expected);
  });

  it('reads collection prefixes and checks picked files', () => {
    expect(parseCollectionPrefix('P012\\a.mp3')).toBe(12);
    expect(parseCollectionPrefix('Pista\\a.mp3')).toBeNull();
    expect(preselectedCollection('P12\\a.mp3', [])).toBeNull();
    expect(checkPickedFile('/a/b.M4A', 'P1\\x.m4a')).toBe('ok');
    expect(checkPickedFile('/a/b.mp3', 'P1\\x.m4a')).toBe('other-kind');
    expect(checkPickedFile('/a/b.mp3', 'P1\\sin extension')).toBe('ok');
    expect(checkPickedFile('/a/b.wav', 'P1\\x.wav')).toBe('not-audio');
    expect(checkPickedFile('/a.mp3/b', 'P1\\x.mp3')).toBe('not-audio');
  });
});
