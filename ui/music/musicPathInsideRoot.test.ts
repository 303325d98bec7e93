import { describe, expect, it } from 'vitest';
import { musicPathInsideRootWith } from './musicPaths';

const WIN = '\\';
const NIX = '/';

describe('the check that a song path lies below the music root', () => {
  it.each<[string, string, string | null, string | null, string | null]>([
    ['a relative location', WIN, 'D:\\Musica', 'P3\\M01\\10.mp3', 'D:\\Musica\\P3\\M01\\10.mp3'],
    ['".." that stays inside', WIN, 'D:\\Musica\\', 'P3\\..\\P4\\x.mp3', 'D:\\Musica\\P3\\..\\P4\\x.mp3'],
    ['".." that climbs out', WIN, 'D:\\Musica', 'P3\\..\\..\\x.mp3', null],
    ['an absolute location below the root, other letter case', WIN, 'D:\\Musica', 'd:\\MUSICA\\P1\\a.mp3', 'd:\\MUSICA\\P1\\a.mp3'],
    ['an absolute location elsewhere', WIN, 'D:\\Musica', 'C:\\Windows\\system.ini', null],
    ['an absolute location in a sibling folder with the root as prefix', WIN, 'D:\\Musica', 'D:\\Musica2\\a.mp3', null],
    ['an absolute location that climbs out', WIN, 'D:\\Musica', 'D:\\Musica\\P1\\..\\..\\a.mp3', null],
    ['a network path elsewhere', WIN, 'D:\\Musica', '\\\\srv\\x\\a.mp3', null],
    ['the root itself', WIN, 'D:\\Musica', 'D:\\Musica\\', null],
    ['only "." parts', WIN, 'D:\\Musica', '.\\.', null],
    ['here: a stored location with backslashes', NIX, '/home/ana/Música', 'P3\\a.mp3', '/home/ana/Música/P3/a.mp3'],
    ['here: letter case counts', NIX, '/home/ana/Musica', '/home/ana/musica/P3/a.mp3', null],
    ['here: an absolute location below the root', NIX, '/home/ana/Musica/', '/home/ana/Musica/P3/a.mp3', '/home/ana/Musica/P3/a.mp3'],
    ['here: an absolute location elsewhere', NIX, '/home/ana/Musica', '/etc/passwd', null],
    ['here: ".." to a sibling', NIX, '/home/ana/Musica', '/home/ana/Musica/../Otra/a.mp3', null],
    ['an empty location', NIX, '/home/ana/Musica', '   ', null],
    ['a missing location', NIX, '/home/ana/Musica', null, null],
    ['no root', NIX, null, 'P3/a.mp3', null],
    ['a blank root', NIX, ' ', 'P3/a.mp3', null],
  ])('%s', (_name, separator, root, location, expected) => {
    expect(musicPathInsideRootWith(separator, root, location)).toBe(expected);
  });
});
