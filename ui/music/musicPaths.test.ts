import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { resetPathCache } from '../platform/path';
import { setTransport } from '../platform/transport';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import {
  applyCollectionFolder,
  getMusicBasePath,
  MUSIC_BASE_PATH_DIALOG_TITLE,
  musicFileExists,
  pickMusicBasePath,
  resolveMusicPath,
  resolveMusicPathWith,
  setMusicBasePath,
} from './musicPaths';

const WIN = '\\';
const NIX = '/';

describe('song location rules', () => {
  it.each<[string, () => string | null, string | null]>([
    // Windows-style roots and locations, with the backslash as separator.
    ['one backslash at the seam', () => resolveMusicPathWith(WIN, 'D:\\Musica\\', '\\P3\\M01\\10.mp3'), 'D:\\Musica\\P3\\M01\\10.mp3'],
    ['a root without a trailing separator', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'P3\\M01\\10.mp3'), 'D:\\Musica\\P3\\M01\\10.mp3'],
    ['a root ending in a forward slash', () => resolveMusicPathWith(WIN, 'D:\\Musica/', 'P3\\a.mp3'), 'D:\\Musica\\P3\\a.mp3'],
    ['slashes inside the location stay', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'P3/M01/10.mp3'), 'D:\\Musica\\P3/M01/10.mp3'],
    ['a drive letter and a forward slash', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'E:/Otra/a.mp3'), 'E:/Otra/a.mp3'],
    ['a lower-case drive letter', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'e:\\x.mp3'), 'e:\\x.mp3'],
    ['a network path', () => resolveMusicPathWith(WIN, 'D:\\Musica', '\\\\srv\\musica\\a.mp3'), '\\\\srv\\musica\\a.mp3'],
    ['two forward slashes are not a network path', () => resolveMusicPathWith(WIN, 'D:\\Musica', '//srv/a.mp3'), 'D:\\Musica\\srv/a.mp3'],
    ['one leading slash is not absolute there', () => resolveMusicPathWith(WIN, 'D:\\Musica', '/P3/a.mp3'), 'D:\\Musica\\P3/a.mp3'],
    ['a missing location', () => resolveMusicPathWith(WIN, 'D:\\Musica', null), 'D:\\Musica\\'],
    ['".." that stays inside the root', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'P3\\..\\P4\\x.mp3'), 'D:\\Musica\\P3\\..\\P4\\x.mp3'],
    ['"." parts', () => resolveMusicPathWith(WIN, 'D:\\Musica', '.\\P3\\.\\a.mp3'), 'D:\\Musica\\.\\P3\\.\\a.mp3'],
    ['".." above the root', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'P3\\..\\..\\secreto.txt'), null],
    ['a leading ".."', () => resolveMusicPathWith(WIN, 'D:\\Musica', '\\..\\x.mp3'), null],
    ['".." with forward slashes', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'P3/../../x.mp3'), null],
    ['an absolute location is taken as it stands', () => resolveMusicPathWith(WIN, 'D:\\Musica', 'C:\\..\\x.mp3'), 'C:\\..\\x.mp3'],
    // This system: stored backslashes become "/", a leading "/" is absolute.
    ['a Linux root and a stored location', () => resolveMusicPathWith(NIX, '/home/ana/Música/', '\\P3\\M01\\10.mp3'), '/home/ana/Música/P3/M01/10.mp3'],
    ['mixed separators in the location', () => resolveMusicPathWith(NIX, '/home/ana/Música', 'P3/M01\\10.mp3'), '/home/ana/Música/P3/M01/10.mp3'],
    ['a root ending in a backslash', () => resolveMusicPathWith(NIX, '/m\\', 'P3\\a.mp3'), '/m/P3/a.mp3'],
    ['the root folder itself', () => resolveMusicPathWith(NIX, '/', 'P3\\a.mp3'), '/P3/a.mp3'],
    ['a Linux absolute location', () => resolveMusicPathWith(NIX, '/m', '/otra/a.mp3'), '/otra/a.mp3'],
    ['two leading slashes on Linux', () => resolveMusicPathWith(NIX, '/m', '//srv/a.mp3'), '//srv/a.mp3'],
    ['a drive location on Linux', () => resolveMusicPathWith(NIX, '/m', 'C:\\Musica\\a.mp3'), 'C:/Musica/a.mp3'],
    ['an empty location on Linux', () => resolveMusicPathWith(NIX, '/m', ''), '/m/'],
    ['".." inside the root on Linux', () => resolveMusicPathWith(NIX, '/m', 'P3\\..\\P4\\x.mp3'), '/m/P3/../P4/x.mp3'],
    ['".." above the root on Linux', () => resolveMusicPathWith(NIX, '/m', 'P3\\..\\..\\etc\\passwd'), null],
    ['a lone ".." on Linux', () => resolveMusicPathWith(NIX, '/m', '..'), null],
    ['the host separator', () => resolveMusicPath('/m', 'P3\\a.mp3'), '/m/P3/a.mp3'],
    // Moving a location into a collection's folder; stored locations keep backslashes everywhere.
    ['a P folder takes the new number', () => applyCollectionFolder('P7\\M01\\55.mp3', 12), 'P12\\M01\\55.mp3'],
    ['a lower-case p and leading zeros', () => applyCollectionFolder('p007\\a.mp3', 12), 'P12\\a.mp3'],
    ['only the letter and the digits are replaced', () => applyCollectionFolder('p7x\\a.mp3', 9), 'P9x\\a.mp3'],
    ['a leading backslash is not the letter', () => applyCollectionFolder('\\P7\\a.mp3', 9), 'P9\\P7\\a.mp3'],
    ['leading slashes are removed', () => applyCollectionFolder('//P7/a.mp3', 9), 'P9\\P7/a.mp3'],
    ['a P not followed by digits', () => applyCollectionFolder('Pista\\a.mp3', 3), 'P3\\Pista\\a.mp3'],
    ['a location without a collection folder', () => applyCollectionFolder('M01\\55.mp3', 12), 'P12\\M01\\55.mp3'],
    ['an absolute Windows location', () => applyCollectionFolder('D:\\Musica\\a.mp3', 4), 'P4\\D:\\Musica\\a.mp3'],
    ['an absolute Linux location', () => applyCollectionFolder('/home/ana/a.mp3', 4), 'P4\\home/ana/a.mp3'],
    ['a missing location', () => applyCollectionFolder(undefined, 5), 'P5\\'],
  ])('%s', (_name, run, expected) => {
    expect(run()).toBe(expected);
  });
});

describe('music root and file existence through the host', () => {
  let host: HeadlessHost;
  let root: string;
  let calls: Array<{ channel: string; payload: Record<string, unknown> }>;

  beforeAll(async () => {
    resetPathCache();
    host = await attachHeadlessHost();
    calls = [];
    setTransport((channel, payload) => {
      calls.push({ channel, payload: payload as Record<string, unknown> });
      return host.post(channel, payload);
    });
    mkdirSync(host.dataDir, { recursive: true });
    root = join(host.dataDir, 'Música');
    mkdirSync(join(root, 'P3'), { recursive: true });
    writeFileSync(join(root, 'P3', 'a.mp3'), 'ID3');
    writeFileSync(join(host.dataDir, 'secreto.mp3'), 'ID3');
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  const configFile = () => JSON.parse(readFileSync(join(host.dataDir, 'config.json'), 'utf8'));

  it('stores the root, picks it with a folder dialog and keeps it when cancelled', async () => {
    expect(await getMusicBasePath()).toBeNull();
    await setMusicBasePath('/home/ana/Música');
    expect(await getMusicBasePath()).toBe('/home/ana/Música');
    expect(configFile().musicBasePath).toBe('/home/ana/Música');

    await host.scriptDialogs([{ ok: root }]);
    calls.length = 0;
    expect(await pickMusicBasePath()).toBe(root);
    expect(calls.find((c) => c.channel === 'dialog')?.payload).toMatchObject({
      op: 'open',
      title: MUSIC_BASE_PATH_DIALOG_TITLE,
      directory: true,
      multiple: false,
    });
    expect(await getMusicBasePath()).toBe(root);

    // Cancelled, or anything but one text: the earlier root stays.
    await host.scriptDialogs([{ ok: null }, { ok: ['/a', '/b'] }]);
    expect(await pickMusicBasePath()).toBeNull();
    expect(await pickMusicBasePath()).toBeNull();
    expect(await getMusicBasePath()).toBe(root);
    expect(configFile().musicBasePath).toBe(root);
  });

  it.each<[string, () => string | null, string | null | (() => string), boolean, boolean]>([
    ['a song under the root', () => root, 'P3\\a.mp3', true, true],
    ['a leading backslash', () => root, '\\P3\\a.mp3', true, true],
    ['".." that stays inside the root', () => root, 'P3\\..\\P3\\a.mp3', true, true],
    ['a missing file', () => root, 'P3\\b.mp3', false, true],
    ['a location that is not trimmed', () => root, ' P3\\a.mp3', false, true],
    ['an absolute location', () => join(root, 'P9'), () => join(root, 'P3', 'a.mp3'), true, true],
    ['a file above the root', () => root, '..\\secreto.mp3', false, false],
    ['no root', () => null, 'P3\\a.mp3', false, false],
    ['an empty root', () => '', 'P3\\a.mp3', false, false],
    ['a location of blanks', () => root, ' \t ', false, false],
    ['no location', () => root, null, false, false],
  ])('musicFileExists for %s', async (_name, rootOf, location, expected, asksHost) => {
    calls.length = 0;
    expect(await musicFileExists(rootOf(), typeof location === 'function' ? location() : location)).toBe(expected);
    expect(calls.some((c) => c.channel === 'invoke')).toBe(asksHost);
  });

  it('answers false when the host command fails', async () => {
    // A real file_exists does not fail for a text path; the failure is made by the transport.
    setTransport((channel, payload) =>
      channel === 'invoke' ? Promise.reject('el host no responde') : host.post(channel, payload),
    );
    try {
      expect(await musicFileExists(root, 'P3\\a.mp3')).toBe(false);
    } finally {
      setTransport(host.post);
    }
  });
});
