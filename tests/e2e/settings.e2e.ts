// The settings screen of the real program, signed in against the development server: a backup
// sent to the server and brought back over a changed session, and the theme kept after a restart.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { closeLibraryNews, type RunningApp, sqlite, startApp } from './harness';
import { devServerForTests } from './devServerForTests';
import { signedInProfile } from './profile';

type Browser = RunningApp['browser'];

const pageText = (browser: Browser) => browser.execute(() => document.body.innerText);

async function openScreen(browser: Browser, label: string) {
  const entry = await browser.$(`button*=${label}`);
  await entry.click();
}

async function openSettings(browser: Browser, news = true) {
  await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
  if (news) await closeLibraryNews(browser);
  await openScreen(browser, 'Ajustes');
  await browser.$('[data-testid="settings-screen"]').waitForExist({ timeout: 10000 });
}

describe('settings screen', () => {
  const server = devServerForTests();
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('backs up to the server, and a restore brings a changed session back as it was', async () => {
    const profile = await signedInProfile(server());
    const appDb = join(profile.dataDir, 'app.db');
    const [id, original] = sqlite(appDb, 'SELECT id, nombre FROM kir_clases ORDER BY id LIMIT 1').split('|');
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await openSettings(browser);
    await browser.waitUntil(async () => (await pageText(browser)).includes('Sin respaldo en la nube.'), { timeout: 10000 });

    await (await browser.$('[data-testid="cloud-backup"]')).click();
    const message = await browser.$('[data-testid="cloud-message"]');
    await browser.waitUntil(async () => (await message.getText()).startsWith('Respaldado en la nube ✓'), { timeout: 20000 });
    await browser.waitUntil(async () => (await pageText(browser)).includes('Último respaldo en la nube:'), { timeout: 10000 });

    // The session changes after the backup.
    sqlite(appDb, `UPDATE kir_clases SET nombre = 'Cambiada después del respaldo' WHERE id = ${Number(id)}`);
    expect(sqlite(appDb, `SELECT nombre FROM kir_clases WHERE id = ${Number(id)}`)).toBe('Cambiada después del respaldo');

    await (await browser.$('[data-testid="cloud-restore-open"]')).click();
    const dialog = await browser.$('[data-testid="cloud-restore"]');
    await dialog.waitForExist({ timeout: 5000 });
    await (await dialog.$('button=Restaurar')).click();

    // The window reloads and starts again on the restored files.
    await browser.waitUntil(async () => !(await browser.$('[data-testid="cloud-restore"]').isExisting()), { timeout: 30000 });
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await openScreen(browser, 'Sesiones');
    await browser.waitUntil(async () => (await pageText(browser)).includes(original), { timeout: 15000 });
    expect(await pageText(browser)).not.toContain('Cambiada después del respaldo');
    expect(sqlite(appDb, `SELECT nombre FROM kir_clases WHERE id = ${Number(id)}`)).toBe(original);
    expect(sqlite(join(profile.dataDir, 'app.db'), 'PRAGMA integrity_check')).toBe('ok');
  });

  it('keeps a changed theme after a restart', async () => {
    const profile = await signedInProfile(server());
    app = await startApp({ profileDir: profile.profileDir });
    await openSettings(app.browser);
    const name = () => app!.browser.$('[data-testid="theme-mode-name"]').getText();
    const before = await name();
    await (await app.browser.$('[data-testid="theme-mode-switch"]')).click();
    const after = before === 'Oscuro' ? 'Claro' : 'Oscuro';
    await app.browser.waitUntil(async () => (await name()) === after, { timeout: 5000 });
    await app.stop();
    app = null;

    const config = JSON.parse(readFileSync(join(profile.dataDir, 'config.json'), 'utf8')) as { appTheme?: { mode?: string } };
    expect(config.appTheme?.mode).toBe(after === 'Oscuro' ? 'dark' : 'light');
    app = await startApp({ profileDir: profile.profileDir });
    await openSettings(app.browser, false);
    expect(await app.browser.$('[data-testid="theme-mode-name"]').getText()).toBe(after);
  });
});
