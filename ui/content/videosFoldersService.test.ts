// The video library's folders through the headless host: "config.json" in its data folder, real
// folders of small videos made with ffmpeg, the folder dialog answered from the host's script,
// and the real file commands for the existence test and the rename.
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { open } from '../platform/dialog';
import { Store } from '../platform/store';
import { writeTestVideo } from './testVideos';
import { canSaveVideoName, videoNameHasFault } from './videoNameRules';
import {
  addVideoFolder,
  getVideoFolders,
  listVideos,
  removeVideoFolder,
  renameReplacesAnother,
  renameVideoFile,
  renameVideoFolder,
  saveVideoFolders,
  videoFolderName,
} from './videosFoldersService';

const config = () => Store.load('config.json');

describe('video library folders', () => {
  let host: HeadlessHost;
  let root: string;
  let sample: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    mkdirSync(host.dataDir, { recursive: true });
    root = mkdtempSync(join(tmpdir(), 'kir-videos-'));
    sample = join(root, 'muestra.mp4');
    await writeTestVideo(sample);
    // The folder of the test's folders picked in the host's folder dialog, as a user would: the
    // host then lets the page rename files below it.
    await host.scriptDialogs([{ ok: root }]);
    expect(await open({ directory: true })).toBe(root);
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
    rmSync(root, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await (await config()).clear();
  });

  /** A new folder holding the sample video under these names, and these plain files. */
  async function folderWith(name: string, videos: string[], others: Record<string, string> = {}): Promise<string> {
    const folder = join(root, name);
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder, { recursive: true });
    for (const video of videos) copyFileSync(sample, join(folder, video));
    for (const [file, text] of Object.entries(others)) writeFileSync(join(folder, file), text);
    return folder;
  }

  it('turns the older single folder setting into the list once', async () => {
    const store = await config();
    await store.set('videosBasePath', '/srv/Videos/Clases/');
    const [moved] = await getVideoFolders();
    expect(moved).toMatchObject({ nombre: 'Clases', ruta: '/srv/Videos/Clases/' });
    expect(moved.uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(await store.has('videosBasePath')).toBe(false);
    expect(await store.get('videosFolders')).toEqual([moved]);
    expect(await getVideoFolders()).toEqual([moved]);

    // An empty list counts as none; a list that holds folders is left as it is.
    await store.set('videosFolders', []);
    await store.set('videosBasePath', 'D:\\Videos\\Clases\\');
    expect((await getVideoFolders()).map((f) => f.nombre)).toEqual(['Clases']);
    await store.set('videosBasePath', '/otra');
    expect((await getVideoFolders()).map((f) => f.ruta)).toEqual(['D:\\Videos\\Clases\\']);
    expect(await store.get('videosBasePath')).toBe('/otra');
  });

  it.each([
    ['D:\\Videos\\Clases\\', 'Clases'],
    ['/home/ana/Videos//', 'Videos'],
    ['\\\\servidor\\videos', 'videos'],
    ['/', '/'],
    ['/home/ana/   /', '/home/ana/   /'],
  ])('names the folder %j %j', (path, nombre) => {
    expect(videoFolderName(path)).toBe(nombre);
  });

  it('lists the video files of a folder by name, without their extension', async () => {
    const folder = await folderWith('lista', ['Intro.MP4', 'clase.parte1.mkv', 'Zeta.webm', 'ávila.avi'], {
      'notes.txt': 'notas',
      trailer: 'sin extensión',
    });
    mkdirSync(join(folder, 'carpeta.mp4'));
    const videos = await listVideos(folder);
    expect(videos.map((v) => v.display)).toEqual(['ávila', 'clase.parte1', 'Intro', 'Zeta']);
    expect(videos.find((v) => v.display === 'Intro')?.path).toBe(join(folder, 'Intro.MP4'));
    await expect(listVideos(join(root, 'no-existe'))).rejects.toMatch(/os error 2/);
  });

  it('adds a picked folder once, and only when it holds videos', async () => {
    const con = await folderWith('con-videos', ['a.mp4']);
    const sin = await folderWith('sin-videos', [], { 'leeme.txt': 'x' });
    await host.scriptDialogs([{ ok: null }, { ok: con }, { ok: con }, { ok: sin }, { ok: join(root, 'no-existe') }]);
    expect(await addVideoFolder()).toBeNull();
    const added = await addVideoFolder();
    expect(added).toMatchObject({ folder: { nombre: 'con-videos', ruta: con } });
    expect(await addVideoFolder()).toEqual({ duplicate: true });
    expect(await addVideoFolder()).toEqual({ empty: true });
    expect(await addVideoFolder()).toEqual({ empty: true });
    expect(await getVideoFolders()).toEqual([(added as { folder: unknown }).folder]);
  });

  it('renames and removes folders of the list without touching their files', async () => {
    const folder = await folderWith('renombrar', ['a.mp4']);
    await saveVideoFolders([
      { uuid: 'u-1', nombre: 'Uno', ruta: folder },
      { uuid: 'u-2', nombre: 'Dos', ruta: '/otra' },
    ]);
    await renameVideoFolder('u-1', 'Clases de junio');
    expect((await getVideoFolders()).map((f) => f.nombre)).toEqual(['Clases de junio', 'Dos']);
    await removeVideoFolder('u-1');
    expect((await getVideoFolders()).map((f) => f.uuid)).toEqual(['u-2']);
    expect(existsSync(join(folder, 'a.mp4'))).toBe(true);
  });

  // Each row: the files of the folder (name and contents), the video renamed, the new name, the
  // answer, and the folder's files afterwards with their contents.
  it.each([
    {
      rule: 'a change of letter case alone',
      files: { 'Intro.mp4': 'intro' },
      from: 'Intro.mp4',
      to: 'intro',
      answer: { ok: true, item: { display: 'intro', path: 'intro.mp4' } },
      after: { 'intro.mp4': 'intro' },
    },
    {
      rule: 'a name another file has',
      files: { 'Intro.mp4': 'intro', 'Outro.mp4': 'outro' },
      from: 'Intro.mp4',
      to: 'Outro',
      answer: { ok: false, reason: 'taken' },
      after: { 'Intro.mp4': 'intro', 'Outro.mp4': 'outro' },
    },
    {
      rule: 'a name another file has in another letter case',
      files: { 'Intro.mp4': 'mayúscula', 'intro.mp4': 'minúscula' },
      from: 'Intro.mp4',
      to: 'intro',
      answer: { ok: false, reason: 'taken' },
      after: { 'Intro.mp4': 'mayúscula', 'intro.mp4': 'minúscula' },
    },
    {
      rule: 'a new name, the last extension kept',
      files: { 'clase.parte1.mkv': 'clase' },
      from: 'clase.parte1.mkv',
      to: 'clase parte 2',
      answer: { ok: true, item: { display: 'clase parte 2', path: 'clase parte 2.mkv' } },
      after: { 'clase parte 2.mkv': 'clase' },
    },
    {
      rule: 'a file gone since the list was read',
      files: { 'Otro.mp4': 'otro' },
      from: 'Perdido.mp4',
      to: 'Nuevo',
      answer: { ok: false, reason: 'error' },
      after: { 'Otro.mp4': 'otro' },
    },
  ])('renaming a video: $rule', async ({ files, from, to, answer, after }) => {
    const folder = join(root, 'renombres');
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder);
    for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const result = await renameVideoFile({ display: from.replace(/\.[^.]*$/, ''), path: join(folder, from) }, to);
    const expected = answer.ok ? { ...answer, item: { ...answer.item!, path: join(folder, answer.item!.path) } } : answer;
    expect(result).toEqual(expected);
    if (answer.reason === 'error') expect(errors.mock.calls[0][0]).toBe('[videosFoldersService] rename_file falló:');
    errors.mockRestore();
    const contents = Object.fromEntries(readdirSync(folder).sort().map((name) => [name, readFileSync(join(folder, name), 'utf8')]));
    expect(contents).toEqual(after);
  });

  it('asks for a stored video folder the host does not let it write before renaming in it', async () => {
    const cases: Array<{ name: string; answer: (folder: string) => unknown; renamed: boolean }> = [
      { name: 'the user confirms the folder', answer: (folder) => folder, renamed: true },
      { name: 'the user cancels the dialog', answer: () => null, renamed: false },
    ];
    for (const c of cases) {
      // Stored in the list without the folder dialog (as a restored settings file holds it).
      const folder = mkdtempSync(join(tmpdir(), 'kir-videos-sin-permiso-'));
      writeFileSync(join(folder, 'Clase.mp4'), 'clase');
      await saveVideoFolders([{ uuid: 'u1', nombre: 'Guardada', ruta: folder }]);
      await host.scriptDialogs([{ ok: c.answer(folder) }]);
      const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const result = await renameVideoFile({ display: 'Clase', path: join(folder, 'Clase.mp4') }, 'Clase nueva');
      errors.mockRestore();
      expect(result.ok, c.name).toBe(c.renamed);
      expect(readdirSync(folder), c.name).toEqual([c.renamed ? 'Clase nueva.mp4' : 'Clase.mp4']);
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it.each([
    // current, target, whether the target exists, the folder's names, whether it is taken
    ['/v/Intro.mp4', '/v/intro.mp4', false, ['Intro.mp4'], false],
    // A file system that ignores case finds the current file under the new case only.
    ['/v/Intro.mp4', '/v/intro.mp4', true, ['Intro.mp4'], false],
    ['/v/Intro.mp4', '/v/intro.mp4', true, ['Intro.mp4', 'intro.mp4'], true],
    ['/v/Intro.mp4', '/v/Outro.mp4', true, ['Intro.mp4', 'outro.mp4'], true],
  ] as const)('a rename from %s to %s (exists: %s, listed: %j) replaces another: %s', (current, target, exists, names, taken) => {
    expect(renameReplacesAnother(current, target, exists, target.slice(3), names)).toBe(taken);
  });

  it.each([
    ['Clase 2', false, true],
    ['  Clase 2', false, true],
    ['Clase 2 ', true, false],
    ['Clase 2.', true, false],
    ['Clase: 2', true, false],
    ['a/b', true, false],
    ['a\\b', true, false],
    ['¿qué?', true, false],
    ['"x" <y> |z| *', true, false],
    ['   ', true, false],
    ['Intro', false, false],
    [' Intro', false, false],
  ])('the new name %j: hint %s, can be saved %s', (text, hint, save) => {
    expect(videoNameHasFault(text)).toBe(hint);
    expect(canSaveVideoName(text, 'Intro')).toBe(save);
  });
});
