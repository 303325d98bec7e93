// Where the media element reads a song from, through the headless host: real files in temporary
// folders, one of them picked in the host's folder dialog as a user picks the music root.
import { mkdirSync, mkdtempSync, realpathSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { attachHeadlessHost, releaseHeadlessHost, type HeadlessHost } from './testing/headlessHost';
import { open } from './dialog';
import { readFile } from './fs';
import { invoke } from './invoke';
import { mediaSource } from './media';

describe('mediaSource through the headless host', () => {
  let host: HeadlessHost;
  let root: string;
  let picked: string;
  let elsewhere: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    mkdirSync(host.dataDir, { recursive: true });
    root = realpathSync(mkdtempSync(join(tmpdir(), 'kir-media-')));
    picked = join(root, 'Música raíz');
    elsewhere = join(root, 'otra');
    mkdirSync(join(picked, 'P1 #50%?'), { recursive: true });
    mkdirSync(elsewhere);
    writeFileSync(join(picked, 'P1 #50%?', 'canción ñ & [1].mp3'), 'abcde');
    writeFileSync(join(picked, 'a.m4a'), '');
    writeFileSync(join(elsewhere, 'fuera.mp3'), 'abc');
    writeFileSync(join(host.dataDir, 'propia.mp3'), 'abcd');
    symlinkSync(join(elsewhere, 'fuera.mp3'), join(picked, 'enlace-fuera.mp3'));
    symlinkSync(join(picked, 'a.m4a'), join(elsewhere, 'enlace-dentro.m4a'));
    symlinkSync(host.dataDir, join(picked, 'datos'));
    await host.scriptDialogs([{ ok: picked }]);
    expect(await open({ directory: true })).toBe(picked);
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
    rmSync(root, { recursive: true, force: true });
  });

  it('answers the file:// address of a file below a picked folder, and null elsewhere', async () => {
    const cases: Array<{ label: string; path: () => string; leads: (() => string) | null; size: number }> = [
      {
        label: 'odd characters in folder and name',
        path: () => join(picked, 'P1 #50%?', 'canción ñ & [1].mp3'),
        leads: () => join(picked, 'P1 #50%?', 'canción ñ & [1].mp3'),
        size: 5,
      },
      { label: 'an empty file', path: () => join(picked, 'a.m4a'), leads: () => join(picked, 'a.m4a'), size: 0 },
      { label: 'written with "." and ".."', path: () => join(picked, 'P1 #50%?', '..', '.', 'a.m4a'), leads: () => join(picked, 'a.m4a'), size: 0 },
      { label: 'outside every picked folder', path: () => join(elsewhere, 'fuera.mp3'), leads: null, size: 3 },
      { label: 'a link inside leading outside', path: () => join(picked, 'enlace-fuera.mp3'), leads: null, size: 3 },
      { label: 'a link outside leading inside', path: () => join(elsewhere, 'enlace-dentro.m4a'), leads: () => join(picked, 'a.m4a'), size: 0 },
      { label: "the program's data folder", path: () => join(host.dataDir, 'propia.mp3'), leads: null, size: 4 },
      { label: "the data folder through a link in a picked one", path: () => join(picked, 'datos', 'propia.mp3'), leads: null, size: 4 },
    ];
    for (const c of cases) {
      const answer = await mediaSource(c.path());
      expect(answer.size, c.label).toBe(c.size);
      if (c.leads === null) {
        expect(answer.url, c.label).toBeNull();
      } else {
        expect(answer.url, c.label).toMatch(/^file:\/\/\/[A-Za-z0-9\-._~/%]*$/);
        expect(fileURLToPath(answer.url!), c.label).toBe(c.leads());
      }
    }
  });

  it('fails as a read of the file fails, and refuses bad arguments', async () => {
    const unreadable = [join(picked, 'falta.mp3'), join(picked, 'P1 #50%?'), '/dev/null', join(picked, 'a.m4a', 'x')];
    for (const path of unreadable) {
      const readText = await readFile(path).then(
        () => 'read',
        (e: unknown) => e,
      );
      await expect(mediaSource(path), path).rejects.toBe(readText);
    }
    await expect(mediaSource('relativa.mp3')).rejects.toBe('La ruta no es absoluta: relativa.mp3');
    await expect(invoke('media_source', {})).rejects.toBe(
      'invalid args `path` for command `media_source`: command media_source missing required key path',
    );
    await expect(invoke('media_source', { path: 3 })).rejects.toMatch(/^invalid args `path` for command `media_source`: /);
  });
});
