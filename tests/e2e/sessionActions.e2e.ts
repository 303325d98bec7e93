// The sessions screen's actions in the real program: copying selected items into other sessions,
// removing one, duplicating, trashing and restoring a session, and saving a session as an RTF
// document and as a folder copy through the real GTK folder dialog. One program start serves all.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key } from 'webdriverio';
import { afterEach, describe, expect, it } from 'vitest';
import { answerFileDialog, type Browser, type RunningApp, sqlite, startApp, waitForGone } from './harness';
import { catalogueProfile } from './profile';

const count = (file: string, sql: string) => Number(sqlite(file, sql));

/** A click on the element with a key held, as a user's Ctrl+click or Shift+click. */
async function clickWith(browser: Browser, selector: string, key: string) {
  const element = await browser.$(selector);
  await browser.actions([
    browser.action('key').down(key).pause(50).pause(50).pause(50).up(key),
    browser.action('pointer', { parameters: { pointerType: 'mouse' } }).pause(50).move({ origin: element }).down().up(),
  ]);
}

async function toastText(browser: Browser, text: string) {
  await browser.waitUntil(async () => (await browser.execute(() => document.body.innerText)).includes(text), {
    timeout: 10000,
    timeoutMsg: `no apareció «${text}»`,
  });
}

async function sessionMenu(browser: Browser, sessionId: string, key: string) {
  const row = browser.$(`[data-testid="session-row"][data-id="${sessionId}"]`);
  await row.moveTo();
  await row.$('[data-testid="session-menu"]').click();
  await browser.$(`[data-testid="session-menu-popup"] [data-key="${key}"]`).click();
}

describe('sessions screen actions', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('copies, removes, duplicates, trashes and restores, and saves sessions outside the program', { timeout: 240_000 }, async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    const db = join(profile.dataDir, 'app.db');
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await browser.$('button[title="Sesiones"]').click();
    await browser.$('[data-testid="session-row"]').waitForExist({ timeout: 15000 });

    const rows = await browser.$$('[data-testid="session-row"]');
    expect(rows.length).toBeGreaterThanOrEqual(2);
    const source = String(await rows[0].getAttribute('data-id'));
    const target = String(await rows[1].getAttribute('data-id'));
    const targetName = sqlite(db, `SELECT nombre FROM kir_clases WHERE id = ${target}`);
    await rows[0].click();
    await browser.waitUntil(async () => (await browser.$$('[data-testid="session-item"]').length) >= 3, {
      timeout: 15000,
      timeoutMsg: 'la sesión no mostró sus temas',
    });
    const itemIds = await browser.execute(() =>
      [...document.querySelectorAll('[data-testid="session-item"]')].map((row) => (row as HTMLElement).dataset.id ?? ''),
    );
    const item = (index: number) => `[data-testid="session-item"][data-id="${itemIds[index]}"]`;
    const songOf = (index: number) => sqlite(db, `SELECT id_tema FROM kir_temasclases WHERE id = ${itemIds[index]}`);

    // Two items selected with Ctrl, copied into another session through the bar's popover.
    const targetBefore = count(db, `SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = ${target}`);
    await browser.$(item(0)).click();
    await clickWith(browser, item(2), Key.Ctrl);
    await browser.$('[data-testid="multi-selection-bar"]').waitForExist({ timeout: 5000 });
    await browser.$('[data-testid="multi-add-to"]').click();
    await browser.$(`[data-testid="multi-add-to-list"] [data-id="${target}"]`).click();
    await toastText(browser, `2 temas agregados a "${targetName}"`);
    expect(sqlite(db, `SELECT group_concat(id_tema) FROM (SELECT id_tema FROM kir_temasclases WHERE id_clase = ${target} ORDER BY orden, id LIMIT -1 OFFSET ${targetBefore})`)).toBe(
      `${songOf(0)},${songOf(2)}`,
    );

    // Two items selected with Shift, into a new session made with the form.
    await browser.$(item(0)).click();
    await clickWith(browser, item(1), Key.Shift);
    await browser.$('[data-testid="multi-new-session"]').click();
    await browser.$('[data-testid="session-form"]').waitForExist({ timeout: 5000 });
    await browser.$('[data-testid="session-form-name"]').setValue('Clase con dos temas');
    await browser.$('[data-testid="session-form-group"]').selectByIndex(1);
    await browser.$('[data-testid="session-form-save"]').click();
    await waitForGone(browser, '[data-testid="session-form"]', 5000);
    await toastText(browser, 'Sesión nueva creada con 2 temas');
    const created = sqlite(db, "SELECT id FROM kir_clases WHERE nombre = 'Clase con dos temas'");
    expect(sqlite(db, `SELECT group_concat(id_tema) FROM (SELECT id_tema FROM kir_temasclases WHERE id_clase = ${created} ORDER BY orden)`)).toBe(
      `${songOf(0)},${songOf(1)}`,
    );

    // Back on the first session: remove its first item through the item menu.
    await browser.$(`[data-testid="session-row"][data-id="${source}"]`).click();
    await browser.$(item(0)).waitForExist({ timeout: 10000 });
    const sourceBefore = count(db, `SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = ${source}`);
    await browser.$(item(0)).moveTo();
    await browser.$(item(0)).$('[data-testid="item-menu"]').click();
    await browser.$('[data-testid="item-menu-popup"] [data-key="remove"]').click();
    await toastText(browser, 'Tema quitado de la sesión');
    await waitForGone(browser, item(0), 5000);
    expect(count(db, `SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = ${source}`)).toBe(sourceBefore - 1);

    // Duplicate the session, send the copy to the trash and bring it back.
    await sessionMenu(browser, source, 'duplicate');
    await toastText(browser, 'Sesión duplicada');
    const copy = sqlite(db, `SELECT MAX(id) FROM kir_clases WHERE nombre = (SELECT nombre || ' (copia)' FROM kir_clases WHERE id = ${source})`);
    expect(copy).not.toBe('');
    expect(count(db, `SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = ${copy}`)).toBe(sourceBefore - 1);
    await browser.$(`[data-testid="session-row"][data-id="${copy}"]`).waitForExist({ timeout: 10000 });
    await sessionMenu(browser, copy, 'trash');
    await toastText(browser, 'Sesión enviada a la papelera');
    expect(sqlite(db, `SELECT papelera FROM kir_clases WHERE id = ${copy}`)).toBe('1');
    await browser.$('[data-testid="trash-view"]').click();
    await browser.$(`[data-testid="session-row"][data-id="${copy}"]`).waitForExist({ timeout: 10000 });
    await sessionMenu(browser, copy, 'trash');
    await toastText(browser, 'Sesión restaurada');
    expect(sqlite(db, `SELECT papelera FROM kir_clases WHERE id = ${copy}`)).toBe('0');
    await browser.$('[data-testid="trash-view"]').click();
    await browser.$(`[data-testid="session-row"][data-id="${source}"]`).waitForExist({ timeout: 10000 });

    // The session as an RTF document, in a folder chosen in the real folder dialog.
    // A sibling whose name starts with the chosen folder's keeps the location entry from
    // completing the typed name into the folder's inside.
    const parent = mkdtempSync(join(tmpdir(), 'kir-guardar-'));
    const place = join(parent, 'documentos');
    mkdirSync(place);
    mkdirSync(join(parent, 'documentos viejos'));
    const sessionName = sqlite(db, `SELECT nombre FROM kir_clases WHERE id = ${source}`);
    await sessionMenu(browser, source, 'word');
    await answerFileDialog(app, { title: 'Elegí dónde guardar el Word (RTF)', path: place });
    await browser.$('[data-testid="export-saved-modal"]').waitForExist({ timeout: 10000 });
    const documents = readdirSync(place).filter((name) => name.endsWith('.rtf'));
    expect(documents).toHaveLength(1);
    const text = execFileSync('unrtf', ['--text', join(place, documents[0])], { encoding: 'latin1' });
    expect(text).toContain(sessionName);
    await browser.$('[data-testid="export-saved-modal"] button').click();
    await waitForGone(browser, '[data-testid="export-saved-modal"]', 5000);

    // The session's songs copied into a folder of its own there.
    await sessionMenu(browser, source, 'folder');
    await answerFileDialog(app, { title: 'Elegí dónde guardar la sesión', path: place });
    await browser.waitUntil(
      async () =>
        (await browser.$('[data-testid="export-saved-modal"]').isExisting()) ||
        (await browser.$('[data-testid="export-missing-modal"]').isExisting()),
      { timeout: 15000, timeoutMsg: 'la copia en carpeta no terminó' },
    );
    if (await browser.$('[data-testid="export-missing-modal"]').isExisting()) {
      await browser.$('[data-testid="export-missing-continue"]').click();
    }
    const folders = readdirSync(place, { withFileTypes: true }).filter((entry) => entry.isDirectory());
    expect(folders).toHaveLength(1);
    const copied = join(place, folders[0].name);
    await browser.waitUntil(async () => existsSync(copied) && readdirSync(copied).length > 0, {
      timeout: 15000,
      timeoutMsg: 'la carpeta de la sesión quedó vacía',
    });
    expect(readdirSync(copied).every((name) => /\.(mp3|m4a)$/i.test(name))).toBe(true);
  });
});
