// Profiles for end-to-end tests: an application data folder holding the sample catalogue, a
// login and the sample music as the music folder, as after a first login with the run command.
import { randomBytes } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { prepareSampleMusic, repoRoot, setMusicBasePath } from '../../tools/devsetup';
import { sampleAccounts } from '../../tools/devserver/accounts';
import type { DevServer } from '../../tools/devserver/server';
import { closeDb, runLocalMigrations } from '../../ui/db';
import { importMusicFolder } from '../../ui/personal/folderScanner';
import { writeTestSong } from '../../ui/personal/testSupport';
import { releaseHeadlessHost, attachHeadlessHost } from '../../ui/platform/testing/headlessHost';

export const identifier = 'org.kirtavelin.desktop';
export const sampleCatalogue = join(repoRoot, 'build', 'sample-catalogue.db');

export interface Profile {
  profileDir: string;
  dataDir: string;
  musicRoot: string;
}

export async function catalogueProfile(): Promise<Profile> {
  const musicRoot = await prepareSampleMusic();
  const profileDir = mkdtempSync(join(tmpdir(), 'kir-e2e-'));
  const dataDir = join(profileDir, 'data', identifier);
  mkdirSync(dataDir, { recursive: true });
  copyFileSync(sampleCatalogue, join(dataDir, 'app.db'));
  writeFileSync(
    join(dataDir, 'auth.json'),
    JSON.stringify({ appToken: 'e2e', userData: JSON.stringify({ name: 'Ana Morales', idioma: 'Español' }), numeroFacilitador: '1041' }),
    { mode: 0o600 },
  );
  setMusicBasePath(dataDir, musicRoot);
  // A recent server backup: without it every start would find the automatic backup due and,
  // without the development server, take the "no internet" path (a local copy, a red toast).
  setLastCloudBackupAt(dataDir, new Date().toISOString());
  return { profileDir, dataDir, musicRoot };
}

/** Sets `lastCloudBackupAt` in the profile's "config.json" (tests of the due backup set it old). */
export function setLastCloudBackupAt(dataDir: string, iso: string): void {
  const file = join(dataDir, 'config.json');
  const config = existsSync(file) ? (JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>) : {};
  config.lastCloudBackupAt = iso;
  writeFileSync(file, JSON.stringify(config, null, 2), { mode: 0o600 });
}

/**
 * A catalogue profile signed in as a sample account of the running development server: a token
 * that the server knows, written to "auth.json" with the account's user data and number.
 */
export async function signedInProfile(server: DevServer, email = 'ana@kirelda.test'): Promise<Profile> {
  const profile = await catalogueProfile();
  const account = sampleAccounts.find((a) => a.email === email);
  if (!account) throw new Error(`cuenta de ejemplo desconocida: ${email}`);
  const token = `e2e-${randomBytes(12).toString('hex')}`;
  server.tokens.set(token, { account, expiresAt: Date.now() + 3_600_000 });
  const user = account.user as { id?: unknown; id_usuario?: unknown; account_type?: unknown };
  writeFileSync(
    join(profile.dataDir, 'auth.json'),
    JSON.stringify({
      appToken: token,
      userData: JSON.stringify(account.user),
      userId: String(user.id ?? ''),
      numeroFacilitador: String(user.id_usuario ?? 0),
      accountType: String(user.account_type ?? 'free'),
    }),
    { mode: 0o600 },
  );
  return profile;
}

export interface PersonalSong {
  file: string;
  title: string;
  artist: string;
  seconds: number;
}

export interface PersonalFolder {
  /** The folder the collection was made from. */
  folder: string;
  nombre: string;
  songs: PersonalSong[];
}

const personalSongs: PersonalSong[] = [
  { file: 'primera.mp3', title: 'Canción alfa de prueba', artist: 'Lucía Ensayo', seconds: 8 },
  { file: 'segunda.m4a', title: 'Canción beta de prueba', artist: 'Tomás Ensayo', seconds: 5 },
];

/**
 * Gives the profile a personal collection named `nombre`: a folder of generated, tagged files,
 * imported into its "app.db" through the headless host as the folders screen would.
 */
export async function addPersonalCollection(profile: Profile, nombre = 'Mis grabaciones'): Promise<PersonalFolder> {
  const folder = join(profile.profileDir, 'musica-personal', nombre);
  for (const song of personalSongs) {
    await writeTestSong(join(folder, song.file), song);
  }
  const host = await attachHeadlessHost({ dataDir: profile.dataDir });
  try {
    await runLocalMigrations();
    const result = await importMusicFolder(folder);
    if (result.collectionsCreated !== 1) throw new Error(`la carpeta personal no se importó: ${JSON.stringify(result)}`);
  } finally {
    await closeDb();
    await releaseHeadlessHost(host);
  }
  return { folder, nombre, songs: personalSongs };
}
