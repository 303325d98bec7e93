// Prepares the development profile for the run command: the sample music of the development
// server's catalogue under build/sample-music, and that folder as the program's music root
// (`musicBasePath` in the profile's "config.json", other settings kept), granted as if the user had
// picked it in the program's folder dialog.
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { generateCatalogue } from './catalogue/generate';
import { generateSampleMusic } from './samplemusic/generate';

export const repoRoot = resolve(import.meta.dirname, '..');
export const appIdentifier = 'org.kirtavelin.desktop';

/** The sample music of the development server's catalogue (small, seed 1); made once. */
export async function prepareSampleMusic(root = join(repoRoot, 'build', 'sample-music')): Promise<string> {
  mkdirSync(root, { recursive: true });
  const catalogue = join(dirname(root), 'sample-catalogue.db');
  if (!existsSync(catalogue)) await generateCatalogue({ size: 'small', seed: 1, out: catalogue });
  await generateSampleMusic({ catalogue, out: root });
  return root;
}

/** The application data folder of a profile whose XDG_DATA_HOME is `dataHome`. */
export function appDataDirOf(dataHome = process.env.XDG_DATA_HOME || join(homedir(), '.local', 'share')): string {
  return join(dataHome, appIdentifier);
}

/**
 * Records `folder` in the profile's "grants.json" as the host does when the user picks a folder
 * through its dialog, so that the program lets its page write there. This tool stands for the
 * user here: the program's page itself can never write that file.
 */
export function grantPickedFolder(appDataDir: string, folder: string): void {
  mkdirSync(appDataDir, { recursive: true });
  const file = join(appDataDir, 'grants.json');
  let grants: { folders: string[]; files: string[] } = { folders: [], files: [] };
  if (existsSync(file)) {
    const parsed = JSON.parse(readFileSync(file, 'utf8')) as Partial<typeof grants>;
    grants = { folders: parsed.folders ?? [], files: parsed.files ?? [] };
  }
  if (!grants.folders.includes(folder)) grants.folders.push(folder);
  writeFileSync(`${file}.tmp`, JSON.stringify(grants, null, 2), { mode: 0o600 });
  renameSync(`${file}.tmp`, file);
}

/** Sets `musicBasePath` in the profile's "config.json", keeping every other setting. */
export function setMusicBasePath(appDataDir: string, musicRoot: string): void {
  mkdirSync(appDataDir, { recursive: true });
  const file = join(appDataDir, 'config.json');
  let config: Record<string, unknown> = {};
  if (existsSync(file)) {
    const parsed: unknown = JSON.parse(readFileSync(file, 'utf8'));
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) config = parsed as Record<string, unknown>;
  }
  config.musicBasePath = musicRoot;
  writeFileSync(`${file}.tmp`, JSON.stringify(config, null, 2), { mode: 0o600 });
  renameSync(`${file}.tmp`, file);
  grantPickedFolder(appDataDir, musicRoot);
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(import.meta.filename)) {
  const root = await prepareSampleMusic();
  setMusicBasePath(appDataDirOf(), root);
  console.log(`[devsetup] música de ejemplo en ${root}`);
}
