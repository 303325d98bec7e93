// The folder copy's file check and copy on real files through the headless host.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { setMusicBasePath } from '../music/musicPaths';
import { open } from '../platform/dialog';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { catalogueItem, personalItem } from './testSupport';
import { checkSessionFiles, copySessionFiles } from './sessionFolderCopy';

describe('the session folder copy', () => {
  let host: HeadlessHost;
  let folder: string;
  let root: string;
  const put = (path: string, content: string) => {
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, content);
    return path;
  };
  beforeAll(async () => {
    host = await attachHeadlessHost();
    folder = mkdtempSync(join(tmpdir(), 'kir-copia-'));
    root = join(folder, 'musica');
    // The test's folder picked in the host's folder dialog, as a user would: the host then lets
    // the page write below it.
    await host.scriptDialogs([{ ok: folder }]);
    expect(await open({ directory: true })).toBe(folder);
  });
  afterAll(async () => {
    rmSync(folder, { recursive: true, force: true });
    await releaseHeadlessHost(host);
  });

  const inRoot = catalogueItem({ id: 11, songOrder: 1, name: 'Caminar', song: 'Vals', artist: 'Ana', ubicacion: 'P3\\M01\\55.MP3' });
  const outside = catalogueItem({ id: 12, songOrder: 2, name: 'Ronda', song: 'Fuera', ubicacion: '..\\..\\secreto.mp3' });
  const noLocation = catalogueItem({ id: 13, songOrder: 3, name: 'Ronda', song: 'Nada', ubicacion: '' });
  const personal = () => personalItem({ id: -4, songOrder: 4, name: 'Soltar', nombre: 'Mío', ruta_personal: join(folder, 'propias', 'mio.ogg') });
  const personalGone = () => personalItem({ id: -5, songOrder: 5, name: 'Soltar', nombre: 'Perdido', ruta_personal: join(folder, 'propias', 'perdido.mp3') });

  it('finds the files on this computer, and only below the music root for catalogue songs', async () => {
    put(join(root, 'P3', 'M01', '55.MP3'), 'vals');
    put(join(folder, 'secreto.mp3'), 'no');
    put(personal().ruta_personal, 'mio');

    // No music root yet: catalogue songs have no path at all.
    const before = await checkSessionFiles([inRoot, noLocation, personal()]);
    expect(before.found.map((f) => [f.item.id, f.sourcePath])).toEqual([[-4, personal().ruta_personal]]);
    expect(before.missing.map((m) => [m.item.id, m.expectedPath])).toEqual([
      [11, ''],
      [13, ''],
    ]);

    await setMusicBasePath(root);
    const absoluteOutside = catalogueItem({ id: 14, songOrder: 6, ubicacion: join(folder, 'secreto.mp3') });
    const check = await checkSessionFiles([inRoot, outside, noLocation, personal(), personalGone(), absoluteOutside]);
    expect(check.found.map((f) => [f.item.id, f.sourcePath])).toEqual([
      [11, join(root, 'P3', 'M01', '55.MP3')],
      [-4, personal().ruta_personal],
    ]);
    expect(check.missing.map((m) => [m.item.id, m.expectedPath])).toEqual([
      [12, ''],
      [13, ''],
      [-5, personalGone().ruta_personal],
      [14, ''],
    ]);
  });

  it('copies the found files under their new names, going on past a failed one', async () => {
    const source = put(join(folder, 'fuentes', 'a.mp3'), 'primero');
    const again = put(join(folder, 'fuentes', 'b.MP3'), 'segundo');
    const gone = put(join(folder, 'fuentes', 'c.wav'), 'se va');
    const target = join(folder, 'destino', 'Clase- 1-2');
    mkdirSync(target, { recursive: true });
    put(join(target, '1 CAMINAR - Vals (Ana).mp3'), 'viejo');
    const check = await checkSessionFiles([
      personalItem({ id: -1, songOrder: 1, name: 'Caminar', nombre: 'Vals', artist: 'Ana', ruta_personal: source }),
      personalItem({ id: -2, songOrder: 2, name: 'Ronda', nombre: 'Ida', ruta_personal: gone }),
      // The same name as the first: its copy replaces the first one's.
      personalItem({ id: -3, songOrder: 1, name: 'caminar', nombre: 'Vals', artist: ' Ana ', ruta_personal: again }),
    ]);
    expect(check.found).toHaveLength(3);
    rmSync(gone);

    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      expect(await copySessionFiles(check.found, `${target}/`)).toEqual({ copiados: 2, saltados: 1 });
      expect(logged).toHaveBeenCalledWith('[guardarEnCarpeta] copy_file falló:', -2, expect.stringContaining('No such file'));
    } finally {
      logged.mockRestore();
    }
    expect(readdirSync(target)).toEqual(['1 CAMINAR - Vals (Ana).mp3']);
    expect(readFileSync(join(target, '1 CAMINAR - Vals (Ana).mp3'), 'utf8')).toBe('segundo');
    expect(readFileSync(again, 'utf8')).toBe('segundo');
  });
});
