// One account on two computers in the real program, against the development server: the first
// computer backs up from the settings screen; the second one's first start sends nothing over
// that backup, tells the user in a notice that stays until closed, and its settings screen says
// the server's backup was not made there; once restored there, the next start holds nothing.
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { closeLibraryNews, type RunningApp, startApp } from './harness';
import { devServerForTests } from './devServerForTests';
import { signedInProfile, type Profile } from './profile';

type Browser = RunningApp['browser'];

const EMAIL = 'ana@kirelda.test';
const pageText = (browser: Browser) => browser.execute(() => document.body.innerText);

async function openSettings(browser: Browser) {
  await (await browser.$('button*=Ajustes')).click();
  await browser.$('[data-testid="settings-screen"]').waitForExist({ timeout: 10000 });
}

/** The local copies a profile made in its backups folder ("Backup" under the shared music root). */
function copiesOf(profile: Profile): string[] {
  const idFile = join(profile.dataDir, 'data_folder.json');
  if (!existsSync(idFile)) return [];
  const { id } = JSON.parse(readFileSync(idFile, 'utf8')) as { id: string };
  const folder = join(profile.musicRoot, 'Backup');
  return existsSync(folder) ? readdirSync(folder).filter((n) => n.endsWith(`.${id}.db`)).map((n) => join(folder, n)) : [];
}

/** The profile as a computer that never sent or restored a backup: no `lastCloudBackupAt`. */
function forgetCloudBackup(dataDir: string): void {
  const file = join(dataDir, 'config.json');
  const config = JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>;
  delete config.lastCloudBackupAt;
  writeFileSync(file, JSON.stringify(config, null, 2), { mode: 0o600 });
}

describe('one account on two computers', () => {
  const server = devServerForTests();
  let app: RunningApp | null = null;
  const profiles: Profile[] = [];
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
    // The sample music folder is every test profile's music root: its copies are this test's to
    // remove (retention leaves other data folders' copies there).
    for (const profile of profiles.splice(0)) for (const copy of copiesOf(profile)) rmSync(copy, { force: true });
  });

  const serverBackup = async () => {
    const response = await fetch(`${server().origin}__test/backup`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: EMAIL }),
    });
    return (await response.json()) as { has_backup: boolean; base64?: string; fecha_backup?: string };
  };
  const uploads = async () => {
    const response = await fetch(`${server().origin}__test/log`);
    return ((await response.json()) as Array<{ path: string }>).filter((e) => e.path === 'v1/backup-desktop/upload').length;
  };

  it("holds the second computer's automatic backup, says so, and goes on after a restore", async () => {
    // The first computer backs up from the settings screen.
    const first = await signedInProfile(server(), EMAIL);
    profiles.push(first);
    app = await startApp({ profileDir: first.profileDir });
    await app.browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await closeLibraryNews(app.browser);
    await openSettings(app.browser);
    await (await app.browser.$('[data-testid="cloud-backup"]')).click();
    const message = await app.browser.$('[data-testid="cloud-message"]');
    await app.browser.waitUntil(async () => (await message.getText()).startsWith('Respaldado en la nube ✓ ('), { timeout: 20000 });
    await app.stop();
    app = null;
    const sent = await serverBackup();
    expect(sent.has_backup).toBe(true);
    expect(await uploads()).toBe(1);

    // The second computer starts for the first time with the same account.
    const second = await signedInProfile(server(), EMAIL);
    profiles.push(second);
    forgetCloudBackup(second.dataDir);
    app = await startApp({ profileDir: second.profileDir });
    const { browser } = app;
    const notice = await browser.$('[data-testid="held-backup-notice"]');
    await notice.waitForExist({ timeout: 30000 });
    const date = await browser.execute((iso: string) => new Date(iso).toLocaleString(), sent.fecha_backup!);
    expect(await notice.getText()).toContain(`La nube tiene un respaldo del ${date} que no se hizo en esta computadora`);
    // Nothing was sent over the first computer's backup; this computer's data is in a local copy.
    expect(await uploads()).toBe(1);
    expect((await serverBackup()).base64).toBe(sent.base64);
    const copies = copiesOf(second);
    expect(copies).toHaveLength(1);
    expect(copies[0]).toMatch(/\/app\.db\.auto-[^/]+$/);

    // The notice leads to the settings screen, whose server line says the backup was not made here.
    await (await browser.$('[data-testid="held-backup-settings"]')).click();
    await browser.$('[data-testid="settings-screen"]').waitForExist({ timeout: 10000 });
    expect(await notice.isExisting()).toBe(false);
    await closeLibraryNews(browser);
    const foreign = await browser.$('[data-testid="cloud-foreign"]');
    await foreign.waitForExist({ timeout: 10000 });
    expect(await foreign.getText()).toMatch(/^Este respaldo no se hizo en esta computadora/);

    // Restored here, the backup is this computer's: the window reloads, and its start holds nothing.
    await (await browser.$('[data-testid="cloud-restore-open"]')).click();
    const dialog = await browser.$('[data-testid="cloud-restore"]');
    await dialog.waitForExist({ timeout: 5000 });
    await (await dialog.$('button=Restaurar')).click();
    await browser.waitUntil(async () => !(await browser.$('[data-testid="cloud-restore"]').isExisting()), { timeout: 30000 });
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    const config = JSON.parse(readFileSync(join(second.dataDir, 'config.json'), 'utf8')) as { lastCloudBackupAt?: string };
    expect(config.lastCloudBackupAt).toBe(sent.fecha_backup);
    await closeLibraryNews(browser);
    await openSettings(browser);
    await browser.waitUntil(async () => (await pageText(browser)).includes('Último respaldo en la nube:'), { timeout: 10000 });
    expect(await browser.$('[data-testid="cloud-foreign"]').isExisting()).toBe(false);
    expect(await browser.$('[data-testid="held-backup-notice"]').isExisting()).toBe(false);
    expect(await uploads()).toBe(1);
  });
});
