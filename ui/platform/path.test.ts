import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { homedir } from 'node:os';
import {
  appCacheDir,
  appDataDir,
  basename,
  basenameNative,
  dirname,
  dirnameNative,
  extname,
  extnameNative,
  homeDir,
  isAbsolute,
  isAbsoluteLocation,
  isAbsoluteNative,
  join,
  joinLocation,
  joinNative,
  locationToNative,
  rootOf,
  sep,
  splitLocation,
  stripLeadingSeparators,
  stripTrailingSeparators,
} from './path';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

const W = '\\';
const L = '/';

describe('native paths for a given separator', () => {
  it('joins with exactly one separator at each seam', () => {
    const cases: Array<[string, string[], string]> = [
      [L, ['/home/ana/.local/share/kir', 'app.db'], '/home/ana/.local/share/kir/app.db'],
      [L, ['/music/', '/Backup'], '/music/Backup'],
      [L, ['/', 'tmp', 'x'], '/tmp/x'],
      [L, ['a', '', 'b'], 'a/b'],
      [L, ['a', 'b\\c'], 'a/b\\c'], // a backslash is a plain character here
      [L, ['a//', '//b/'], 'a/b/'],
      [L, [], ''],
      [W, ['C:\\Users\\ana\\AppData', 'app.db'], 'C:\\Users\\ana\\AppData\\app.db'],
      [W, ['D:\\Musica\\', '\\Backup'], 'D:\\Musica\\Backup'],
      [W, ['D:/Musica/', 'itunes'], 'D:/Musica\\itunes'],
      [W, ['C:\\', 'x'], 'C:\\x'],
    ];
    for (const [separator, parts, expected] of cases) {
      expect(joinNative(separator, ...parts), JSON.stringify(parts)).toBe(expected);
    }
  });

  it('takes paths apart', () => {
    // separator, path, dirname, basename, extname
    const cases: Array<[string, string, string, string, string]> = [
      [L, '/home/ana/song.mp3', '/home/ana', 'song.mp3', '.mp3'],
      [L, '/home/ana/', '/home', 'ana', ''],
      [L, '/a', '/', 'a', ''],
      [L, '/', '/', '', ''],
      [L, 'song', '.', 'song', ''],
      [L, '', '.', '', ''],
      [L, '/x/.bashrc', '/x', '.bashrc', ''],
      [L, '/x/clase.parte1.mkv', '/x', 'clase.parte1.mkv', '.mkv'],
      [L, '/x/a\\b.mp3', '/x', 'a\\b.mp3', '.mp3'],
      [W, 'C:\\Musica\\P3\\10.MP3', 'C:\\Musica\\P3', '10.MP3', '.MP3'],
      [W, 'C:\\Musica', 'C:\\', 'Musica', ''],
      [W, 'C:\\', 'C:\\', '', ''],
      [W, 'D:/Videos/Intro.mp4', 'D:/Videos', 'Intro.mp4', '.mp4'],
      [W, '\\\\server\\share\\a\\b.db', '\\\\server\\share\\a', 'b.db', '.db'],
      [W, '\\\\server\\share\\b.db', '\\\\server\\share\\', 'b.db', '.db'],
    ];
    for (const [separator, path, dir, base, ext] of cases) {
      expect(dirnameNative(separator, path), `dirname ${path}`).toBe(dir);
      expect(basenameNative(separator, path), `basename ${path}`).toBe(base);
      expect(extnameNative(separator, path), `extname ${path}`).toBe(ext);
    }
    expect(basenameNative(L, '/x/song.mp3', '.mp3')).toBe('song');
    expect(basenameNative(L, '/x/.mp3', '.mp3')).toBe('.mp3');
    expect(basenameNative(W, 'C:\\x\\song.mp3', '.wav')).toBe('song.mp3');
  });

  it('tells absolute paths and their roots', () => {
    const cases: Array<[string, string, boolean, string]> = [
      [L, '/home/ana', true, '/'],
      [L, 'home/ana', false, ''],
      [L, 'C:\\x', false, ''],
      [W, 'C:\\x', true, 'C:\\'],
      [W, 'c:/x', true, 'c:/'],
      [W, 'C:x', false, 'C:'],
      [W, '\\\\server\\share', true, '\\\\server\\share'],
      [W, '\\x', false, '\\'],
      [W, 'x\\y', false, ''],
    ];
    for (const [separator, path, absolute, root] of cases) {
      expect(isAbsoluteNative(separator, path), path).toBe(absolute);
      expect(rootOf(separator, path), path).toBe(root);
    }
  });
});

describe('stored locations', () => {
  it('splits on both separators', () => {
    const cases: Array<[string, string[]]> = [
      ['P3\\M01\\10.mp3', ['P3', 'M01', '10.mp3']],
      ['\\P3/M01\\\\10.mp3\\', ['P3', 'M01', '10.mp3']],
      ['/home/ana/a.mp3', ['home', 'ana', 'a.mp3']],
      ['', []],
    ];
    for (const [location, parts] of cases) expect(splitLocation(location), location).toEqual(parts);
  });

  it('tells absolute locations, with the Windows rules and on this system', () => {
    const cases: Array<[string, boolean, boolean]> = [
      // location, with backslash as separator, with slash as separator
      ['C:\\Musica\\a.mp3', true, true],
      ['c:/Musica/a.mp3', true, true],
      ['\\\\server\\share\\a.mp3', true, true],
      ['//server/share/a.mp3', false, true],
      ['/home/ana/a.mp3', false, true],
      ['\\P3\\M01\\10.mp3', false, false],
      ['P3\\M01\\10.mp3', false, false],
      ['C:a.mp3', false, false],
      ['1:\\a', false, false],
      ['', false, false],
    ];
    for (const [location, windows, here] of cases) {
      expect(isAbsoluteLocation(location, W), `${location} with \\`).toBe(windows);
      expect(isAbsoluteLocation(location, L), `${location} with /`).toBe(here);
    }
    expect(isAbsoluteLocation('/x')).toBe(true);
  });

  it('strips separators at the ends and writes locations natively', () => {
    expect(stripTrailingSeparators('D:\\Musica\\/')).toBe('D:\\Musica');
    expect(stripTrailingSeparators('/')).toBe('');
    expect(stripLeadingSeparators('\\/P3\\a')).toBe('P3\\a');
    expect(locationToNative(L, 'P3\\M01\\10.mp3')).toBe('P3/M01/10.mp3');
    expect(locationToNative(W, 'P3/M01\\10.mp3')).toBe('P3/M01\\10.mp3');
  });

  it('puts a location under its root folder', () => {
    const cases: Array<[string, string, string | null | undefined, string]> = [
      [W, 'D:\\Musica\\', '\\P3\\M01\\10.mp3', 'D:\\Musica\\P3\\M01\\10.mp3'],
      [W, 'D:\\Musica/', 'P3\\a.mp3', 'D:\\Musica\\P3\\a.mp3'],
      [W, 'D:\\Musica', 'P3/M01/a.mp3', 'D:\\Musica\\P3/M01/a.mp3'],
      [W, 'D:\\Musica', 'E:/Otra/a.mp3', 'E:/Otra/a.mp3'],
      [W, 'D:\\Musica', '\\\\nas\\m\\a.mp3', '\\\\nas\\m\\a.mp3'],
      [W, 'D:\\Musica', '//nas/m/a.mp3', 'D:\\Musica\\nas/m/a.mp3'],
      [W, 'D:\\Musica', null, 'D:\\Musica\\'],
      [L, '/home/ana/Música/', '\\P3\\M01\\10.mp3', '/home/ana/Música/P3/M01/10.mp3'],
      [L, '/home/ana/Música', 'P3/M01/10.mp3', '/home/ana/Música/P3/M01/10.mp3'],
      [L, '/', 'P3\\a.mp3', '/P3/a.mp3'],
      [L, '/home/ana/Música', '/media/usb/a.mp3', '/media/usb/a.mp3'],
      [L, '/home/ana/Música', undefined, '/home/ana/Música/'],
    ];
    for (const [separator, root, location, expected] of cases) {
      expect(joinLocation(separator, root, location), `${root} + ${location}`).toBe(expected);
    }
  });
});

describe('paths from the headless host', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('answers the folders and the separator of this system', async () => {
    expect(await appDataDir()).toBe(host.dataDir);
    expect(await appCacheDir()).toBe(host.cacheDir);
    expect(await homeDir()).toBe(process.env.HOME ?? homedir());
    expect(await sep()).toBe('/');
    expect(await join(host.dataDir, 'backups', 'app.db.manual-1.db')).toBe(
      `${host.dataDir}/backups/app.db.manual-1.db`,
    );
    expect(await dirname('/a/b/c.db')).toBe('/a/b');
    expect(await basename('/a/b/c.db', '.db')).toBe('c');
    expect(await extname('/a/b/c.db')).toBe('.db');
    expect(await isAbsolute('/a')).toBe(true);
    expect(await isAbsolute('C:\\a')).toBe(false);
  });
});
