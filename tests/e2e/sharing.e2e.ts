// A session travels between the two sample accounts of the development server: shared from one
// signed-in profile, offered at the other's start and taken in as a session of its own.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { closeLibraryNews, type RunningApp, sqlite, startApp, waitForGone } from './harness';
import { devServerForTests } from './devServerForTests';
import { signedInProfile } from './profile';

/** Keeps the interface in Spanish for an account whose own language is another. */
function spanishProfile(dataDir: string) {
  const file = join(dataDir, 'auth.json');
  const auth = JSON.parse(readFileSync(file, 'utf8')) as Record<string, string>;
  auth.userData = JSON.stringify({ ...JSON.parse(auth.userData), idioma: 'Español' });
  writeFileSync(file, JSON.stringify(auth), { mode: 0o600 });
}

describe('sharing a session', () => {
  const server = devServerForTests();
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('sends a sample session from one account and takes it in on the other', async () => {
    const sender = await signedInProfile(server(), 'ana@kirelda.test');
    const senderDb = join(sender.dataDir, 'app.db');
    // A session whose every item names an exercise, so that it may be shared.
    const sessionId = Number(sqlite(senderDb, 'SELECT id FROM kir_clases WHERE papelera = 0 AND id IN (SELECT id_clase FROM kir_temasclases) ORDER BY id LIMIT 1'));
    sqlite(
      senderDb,
      `UPDATE kir_temasclases SET id_ejercicio = (SELECT MIN(id) FROM kir_ejercicios_esp WHERE TRIM(nombre) <> '')
       WHERE id_clase = ${sessionId} AND (id_ejercicio IS NULL OR id_ejercicio NOT IN (SELECT id FROM kir_ejercicios_esp WHERE TRIM(nombre) <> ''))`,
    );
    sqlite(senderDb, `UPDATE kir_clases SET nombre = 'Clase compartida de prueba' WHERE id = ${sessionId}`);
    const itemCount = Number(sqlite(senderDb, `SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = ${sessionId}`));

    app = await startApp({ profileDir: sender.profileDir });
    let { browser } = app;
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await closeLibraryNews(browser);
    await browser.$('button[title="Sesiones"]').click();
    const row = await browser.$(`[data-testid="session-row"][data-id="${sessionId}"]`);
    await row.waitForExist({ timeout: 15000 });
    await row.click();
    await browser.$('[data-testid="session-item"]').waitForExist({ timeout: 10000 });
    await browser.$('[data-testid="share-session"]').click();
    await browser.$('[data-testid="share-session-modal"]').waitForExist({ timeout: 5000 });
    await browser.$('[data-testid="share-number"]').addValue('2203');
    await browser.$('[data-testid="share-search"]').click();
    await browser.$('[data-testid="share-recipient"]').waitForExist({ timeout: 10000 });
    expect(await browser.$('[data-testid="share-recipient"]').getText()).toContain('Bruno Siqueira');
    await browser.$('[data-testid="share-send"]').click();
    await waitForGone(browser, '[data-testid="share-session-modal"]', 10000);
    const shares = (await (await fetch(`${server().origin}__test/shares`, { method: 'POST' })).json()) as Array<{ to: number; items: unknown[] }>;
    expect(shares.map((s) => [s.to, s.items.length])).toEqual([[2203, itemCount]]);
    await app.stop();
    app = null;

    const recipient = await signedInProfile(server(), 'bruno@kirelda.test');
    spanishProfile(recipient.dataDir);
    const recipientDb = join(recipient.dataDir, 'app.db');
    const before = Number(sqlite(recipientDb, 'SELECT COUNT(*) FROM kir_clases'));
    app = await startApp({ profileDir: recipient.profileDir });
    browser = app.browser;
    await browser.$('[data-testid="received-sessions-modal"]').waitForExist({ timeout: 30000 });
    expect(await browser.$('[data-testid="received-message"]').getText()).toBe('Tenés 1 sesión enviada por colegas');
    await browser.$('[data-testid="received-download"]').click();
    await waitForGone(browser, '[data-testid="received-sessions-modal"]', 20000);
    expect(Number(sqlite(recipientDb, 'SELECT COUNT(*) FROM kir_clases'))).toBe(before + 1);
    const taken = sqlite(recipientDb, "SELECT id || '|' || id_origen FROM kir_clases WHERE nombre = 'Clase compartida de prueba'");
    const [takenId, origin] = taken.split('|');
    expect(origin).toBe('1041');
    expect(Number(sqlite(recipientDb, `SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = ${takenId}`))).toBe(itemCount);

    await closeLibraryNews(browser);
    await browser.$('button[title="Sesiones"]').click();
    await browser.$(`[data-testid="session-row"][data-id="${takenId}"]`).waitForExist({ timeout: 15000 });
  });
});
