// Profiles for end-to-end tests: an application data folder holding the sample catalogue, a
// login and the sample music as the music folder, as after a first login with the run command.
import { randomBytes } from 'node:crypto';
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { prepareSampleMusic, repoRoot, setMusicBasePath } from '../../tools/devsetup';
import { sampleAccounts } from '../../tools/devserver/accounts';
import type { DevServer } from '../../tools/devserver/server';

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
