// Two data folders that share one music root, and so one backups folder ("<music root>/Backup"):
// two users of one computer, or a music folder on a shared drive. Each profile is a headless host
// on a data folder of its own. Retention deletes only the copies a folder made itself, the
// listing tells them apart, and copies named before the folders had ids are still listed and
// restored but never deleted by retention.
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startHeadlessHost } from '../../platform/testing/headlessHost';
import { startTwoProfiles, setMusicRootOf, type Profile, type TwoProfiles } from '../cloud/twoProfiles';
import { createAutoBackup, createManualBackup, listBackups, restoreFromBackup } from './backups';
import { backupFolderIdOf, backupKindOf } from './backupNames';
import { dataFolderId, FOLDER_ID_FILE } from './dataFolderId';
import { reloadInterface } from './reloadInterface';
import { namesIn, readNotes, writeDbFile } from './testSupport';

// There is no window in these tests: the reload that ends a restore is only counted.
vi.mock('./reloadInterface', () => ({ reloadInterface: vi.fn() }));

describe('two data folders sharing one backups folder', () => {
  let profiles: TwoProfiles;
  let root: string;
  let shared: string;
  const appDb = (p: Profile) => join(p.dataDir, 'app.db');
  /** What each profile's listing says of each copy: name and origin. */
  const listing = async () => (await listBackups()).map((e) => [e.name, e.origin]).sort();

  beforeAll(async () => {
    profiles = await startTwoProfiles();
    root = mkdtempSync(join(tmpdir(), 'kir-shared-music-'));
    shared = join(root, 'Backup');
    await profiles.atEach(async (p) => {
      mkdirSync(p.dataDir, { recursive: true });
      await setMusicRootOf(p, root);
    });
  });
  afterAll(async () => {
    await profiles.stop();
    rmSync(root, { recursive: true, force: true });
  });
  beforeEach(async () => {
    rmSync(shared, { recursive: true, force: true });
    await profiles.atEach(async (p) => {
      await writeDbFile(appDb(p), [`de ${p.name}`]);
    });
    vi.mocked(reloadInterface).mockClear();
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });

  it("keeps the other folder's copies through every copy and restore of its own", async () => {
    // A copy made before the folders had ids: its name has none, and nobody can tell whose it is.
    mkdirSync(shared, { recursive: true });
    const older = 'app.db.manual-2025-01-01T10-00-00-000Z.db';
    await writeDbFile(join(shared, older), ['antigua']);

    await profiles.use(profiles.a);
    const idA = await dataFolderId();
    const a1 = basename(await createManualBackup());
    await profiles.use(profiles.b);
    const idB = await dataFolderId();
    expect(idB).not.toBe(idA);
    const b1 = basename(await createManualBackup());
    // B's copy and its retention left A's copy and the older one alone.
    expect(namesIn(shared)).toEqual([a1, b1, older].sort());

    const b2 = basename((await createAutoBackup())!);
    expect(namesIn(shared)).toEqual([a1, b2, older].sort());
    expect(await listing()).toEqual(
      [
        [a1, 'other'],
        [b2, 'own'],
        [older, 'unknown'],
      ].sort(),
    );

    await profiles.use(profiles.a);
    const a2 = basename((await createAutoBackup())!);
    expect(namesIn(shared)).toEqual([a2, b2, older].sort());
    expect(await listing()).toEqual(
      [
        [a2, 'own'],
        [b2, 'other'],
        [older, 'unknown'],
      ].sort(),
    );
    // The names keep the kinds' prefixes, so every rule that reads the kind by prefix still holds.
    expect([a2, b2, older].map(backupKindOf)).toEqual(['auto', 'auto', 'manual']);
    expect([a2, b2, older].map(backupFolderIdOf)).toEqual([idA, idB, null]);

    // A restore of B's copy (the settings screen asks first) brings B's data; its safety copy is
    // A's, and both B's copy and A's newest regular copy stay.
    await restoreFromBackup(join(shared, b2));
    expect(reloadInterface).toHaveBeenCalledTimes(1);
    expect(await readNotes(appDb(profiles.a))).toEqual(['de b']);
    const afterRestore = await listBackups();
    const preRestore = afterRestore.find((e) => e.kind === 'pre-restore');
    expect(preRestore?.origin).toBe('own');
    expect(await readNotes(preRestore!.path)).toEqual(['de a']);
    expect(namesIn(shared)).toEqual([a2, b2, older, preRestore!.name].sort());
    // The folder is still itself after taking another folder's data.
    expect(await dataFolderId()).toBe(idA);

    // The copy from before the ids is restored as well.
    await profiles.use(profiles.b);
    await restoreFromBackup(join(shared, older));
    expect(await readNotes(appDb(profiles.b))).toEqual(['antigua']);
    expect(namesIn(shared)).toContain(older);
  });

  it('a program started again on the same data folder is the same folder; a new data folder is another', async () => {
    await profiles.use(profiles.a);
    const id = await dataFolderId();
    const made = basename(await createManualBackup());
    const stored = JSON.parse(readFileSync(join(profiles.a.dataDir, FOLDER_ID_FILE), 'utf8')) as { id: string };
    expect(stored.id).toBe(id);

    // Closed and opened again (or reinstalled, keeping its data folder): the copy is still its own.
    await profiles.restart(profiles.a);
    expect(await dataFolderId()).toBe(id);
    expect(await listing()).toEqual([[made, 'own']]);

    // A data folder that lost its id file (a new installation on a fresh data folder) makes a new
    // id: the old copies count as another folder's, and its first copy deletes none of them.
    rmSync(join(profiles.a.dataDir, FOLDER_ID_FILE));
    await profiles.restart(profiles.a);
    const fresh = await dataFolderId();
    expect(fresh).toMatch(/^[0-9a-f]{12}$/);
    expect(fresh).not.toBe(id);
    const next = basename((await createAutoBackup())!);
    expect(await listing()).toEqual(
      [
        [made, 'other'],
        [next, 'own'],
      ].sort(),
    );
  });

  it("a data folder copied whole, its id file included, is another folder: the original's copies stay its own", async () => {
    const { a } = profiles;
    await profiles.use(a);
    const idA = await dataFolderId();
    const manualOfA = basename(await createManualBackup());

    // The whole data folder copied to another place (another user, another computer), and the
    // program started there on it.
    const copyDir = join(mkdtempSync(join(tmpdir(), 'kir-copied-')), 'data');
    cpSync(a.dataDir, copyDir, { recursive: true });
    const copied: Profile = { name: 'copia', host: await startHeadlessHost({ dataDir: copyDir }), dataDir: copyDir };
    try {
      await profiles.use(copied);
      await setMusicRootOf(copied, root);
      const idCopy = await dataFolderId();
      expect(idCopy).toMatch(/^[0-9a-f]{12}$/);
      expect(idCopy).not.toBe(idA);
      // The original's copy is another folder's here: listed as such (its restore asks first), and
      // the copy's own first automatic and manual copies delete none of it.
      expect(await listing()).toEqual([[manualOfA, 'other']]);
      const autoOfCopy = basename((await createAutoBackup())!);
      const manualOfCopy = basename(await createManualBackup());
      expect(namesIn(shared)).toEqual([manualOfA, manualOfCopy].sort());
      expect(await readNotes(join(shared, manualOfA))).toEqual(['de a']);
      expect(autoOfCopy).not.toBe(manualOfCopy);
      // Started again, the copied folder keeps the id it made.
      await profiles.restart(copied);
      expect(await dataFolderId()).toBe(idCopy);
    } finally {
      await copied.host.stop();
    }

    // The original is still itself, and its copy still its own.
    await profiles.restart(a);
    expect(await dataFolderId()).toBe(idA);
    expect((await listBackups()).find((e) => e.name === manualOfA)?.origin).toBe('own');
  });

  it('a data folder copied to another computer at the same path is another folder; each computer keeps its own id', async () => {
    // One user name on two computers: the data folder has one path on both, and the music root
    // (synced between them) holds one backups folder. The two computers take turns at that path.
    const dataDir = join(mkdtempSync(join(tmpdir(), 'kir-same-path-')), 'data');
    const stash = mkdtempSync(join(tmpdir(), 'kir-other-computer-'));
    const one = 'c1'.repeat(32);
    const two = 'd2'.repeat(32);
    const computer: Profile = { name: 'uno', host: await startHeadlessHost({ dataDir, machineId: one }), dataDir, machineId: one };
    const idFile = join(dataDir, FOLDER_ID_FILE);
    /** Closes the program, and opens it at the same path on `machineId` after `swap`. */
    const sitAt = async (machineId: string, swap: () => void = () => undefined) => {
      await profiles.use(computer);
      await computer.host.stop();
      swap();
      computer.machineId = machineId;
      computer.host = await startHeadlessHost({ dataDir, machineId });
      await profiles.use(computer);
    };
    try {
      await profiles.use(computer);
      mkdirSync(dataDir, { recursive: true });
      await writeDbFile(join(dataDir, 'app.db'), ['de uno']);
      await setMusicRootOf(computer, root);
      const idOne = await dataFolderId();
      const manualOfOne = basename(await createManualBackup());

      // Closed and opened again on the same computer: the same folder.
      await profiles.restart(computer);
      expect(await dataFolderId()).toBe(idOne);
      expect(await listing()).toEqual([[manualOfOne, 'own']]);

      // The whole folder copied to the second computer, at the same path (the first computer's
      // folder kept aside meanwhile).
      await sitAt(two, () => cpSync(dataDir, join(stash, 'one'), { recursive: true }));
      const idTwo = await dataFolderId();
      expect(idTwo).toMatch(/^[0-9a-f]{12}$/);
      expect(idTwo).not.toBe(idOne);
      expect(JSON.parse(readFileSync(idFile, 'utf8'))).toEqual({ id: idTwo, path: dataDir, machine: two });
      expect(await listing()).toEqual([[manualOfOne, 'other']]);
      await writeDbFile(join(dataDir, 'app.db'), ['de dos']);
      const autoOfTwo = basename((await createAutoBackup())!);
      const manualOfTwo = basename(await createManualBackup());
      // The second computer's retention left the first one's only copy alone.
      expect(namesIn(shared)).toEqual([manualOfOne, manualOfTwo].sort());
      expect(autoOfTwo).not.toBe(manualOfTwo);
      expect(await readNotes(join(shared, manualOfOne))).toEqual(['de uno']);
      await profiles.restart(computer);
      expect(await dataFolderId()).toBe(idTwo);

      // Back at the first computer, with its own folder: still itself; the second one's copy is
      // another folder's, and the first one's new copy replaces only its own.
      await sitAt(one, () => {
        rmSync(dataDir, { recursive: true });
        cpSync(join(stash, 'one'), dataDir, { recursive: true });
      });
      expect(await dataFolderId()).toBe(idOne);
      expect(await listing()).toEqual(
        [
          [manualOfOne, 'own'],
          [manualOfTwo, 'other'],
        ].sort(),
      );
      const autoOfOne = basename((await createAutoBackup())!);
      expect(namesIn(shared)).toEqual([autoOfOne, manualOfTwo].sort());

      // A computer whose identity cannot be read: its folder keeps the id it makes there, start
      // after start; the folder made on the first computer is another folder there, and the
      // other way round.
      await sitAt('');
      const idNone = await dataFolderId();
      expect(idNone).not.toBe(idOne);
      expect(JSON.parse(readFileSync(idFile, 'utf8'))).toEqual({ id: idNone, path: dataDir, machine: '' });
      await profiles.restart(computer);
      expect(await dataFolderId()).toBe(idNone);
      const autoOfNone = basename((await createAutoBackup())!);
      expect(namesIn(shared)).toEqual([autoOfNone, autoOfOne, manualOfTwo].sort());
      await sitAt(one);
      expect(await dataFolderId()).not.toBe(idNone);
      expect(namesIn(shared)).toEqual([autoOfNone, autoOfOne, manualOfTwo].sort());

      // A file that names this folder and no computer (written before the computer was kept):
      // the folder keeps its id, and the file gets this computer.
      writeFileSync(idFile, JSON.stringify({ id: idOne, path: dataDir }));
      await profiles.restart(computer);
      expect(await dataFolderId()).toBe(idOne);
      expect(JSON.parse(readFileSync(idFile, 'utf8'))).toEqual({ id: idOne, path: dataDir, machine: one });
      await sitAt(two);
      expect(await dataFolderId()).not.toBe(idOne);
    } finally {
      await computer.host.stop();
      rmSync(stash, { recursive: true, force: true });
    }
  });

  it('an id file that cannot be read is set aside and a new id made; copies without an id stay unknown and kept', async () => {
    const { a } = profiles;
    mkdirSync(shared, { recursive: true });
    const unmarked = 'app.db.manual-2025-01-01T10-00-00-000Z.db';
    await writeDbFile(join(shared, unmarked), ['sin id']);
    const idFile = join(a.dataDir, FOLDER_ID_FILE);
    const setAside = () => readdirSync(a.dataDir).filter((n) => n.startsWith(`${FOLDER_ID_FILE}.ilegible-`));
    const cases: Array<[string, () => void]> = [
      ['cut short', () => writeFileSync(idFile, '{"id":"3f9a0c1b')],
      ['not an object', () => writeFileSync(idFile, '[1,2]')],
      ['an id of another form', () => writeFileSync(idFile, JSON.stringify({ id: '../x', path: a.dataDir }))],
      ['a folder in its place', () => mkdirSync(idFile)],
    ];
    let made: string[] = [];
    for (const [title, damage] of cases) {
      await profiles.use(a);
      const before = await dataFolderId();
      rmSync(idFile, { recursive: true, force: true });
      damage();
      const asideBefore = setAside().length;
      await profiles.restart(a);
      const fresh = await dataFolderId();
      expect(fresh, title).toMatch(/^[0-9a-f]{12}$/);
      expect(fresh, title).not.toBe(before);
      // The damaged file (or folder) is kept aside, and a sound one stands in its place.
      expect(setAside(), title).toHaveLength(asideBefore + 1);
      expect(JSON.parse(readFileSync(idFile, 'utf8')), title).toEqual({ id: fresh, path: a.dataDir, machine: expect.any(String) });
      // The same id from then on, and the retention works again: one regular copy of this folder.
      expect(await dataFolderId(), title).toBe(fresh);
      made = [basename((await createManualBackup())), basename((await createAutoBackup())!)];
      const own = (await listBackups()).filter((e) => e.origin === 'own').map((e) => e.name);
      expect(own, title).toEqual([made[1]]);
      expect((await listBackups()).find((e) => e.name === unmarked)?.origin, title).toBe('unknown');
      expect(existsSync(join(shared, unmarked)), title).toBe(true);
    }
    for (const name of setAside()) rmSync(join(a.dataDir, name), { recursive: true, force: true });
  });

  it('an id file written before the folder path was kept counts as made elsewhere', async () => {
    const { a } = profiles;
    await profiles.use(a);
    const idFile = join(a.dataDir, FOLDER_ID_FILE);
    writeFileSync(idFile, JSON.stringify({ id: '0123456789ab' }));
    mkdirSync(shared, { recursive: true });
    const older = 'app.db.manual-2026-01-01T10-00-00-000Z.0123456789ab.db';
    await writeDbFile(join(shared, older), ['de antes']);
    await profiles.restart(a);
    const fresh = await dataFolderId();
    expect(fresh).not.toBe('0123456789ab');
    await createAutoBackup();
    expect((await listBackups()).find((e) => e.name === older)?.origin).toBe('other');
    expect(existsSync(join(shared, older))).toBe(true);
  });
});
