// Profiles for end-to-end tests: an application data folder holding the sample catalogue, a
// login and the sample music as the music folder, as after a first login with the run command.
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { prepareSampleMusic, repoRoot, setMusicBasePath } from '../../tools/devsetup';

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
  return { profileDir, dataDir, musicRoot };
}
