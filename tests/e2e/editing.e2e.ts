// Editing the catalogue from the music and sessions screens: a song's performer and exercises, a
// new exercise, an exercise's theory and words, and the exercise information of a session item.
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { type RunningApp, sqlite, startApp } from './harness';
import { catalogueProfile, type Profile } from './profile';

type Browser = RunningApp['browser'];

const appDb = (profile: Profile) => join(profile.dataDir, 'app.db');

/** The texts of the music rows of one song. */
const songRowTexts = (browser: Browser, songId: number) =>
  browser.execute(
    (id: string) =>
      [...document.querySelectorAll(`[data-testid="music-row"][data-id="${id}"]`)].map((r) => (r as HTMLElement).innerText),
    String(songId),
  );

/** The trimmed texts of the elements with that test id, in document order. */
const testIdTexts = (browser: Browser, testId: string) =>
  browser.execute(
    (id: string) => [...document.querySelectorAll(`[data-testid="${id}"]`)].map((e) => (e.textContent ?? '').trim()),
    testId,
  );

/**
 * Waits until nothing matches the selector. Asked in the page: an element that goes away while
 * the driver looks it up would answer a stale reference instead.
 */
async function gone(browser: Browser, selector: string, timeout = 10000) {
  await browser.waitUntil(() => browser.execute((s: string) => document.querySelector(s) === null, selector), {
    timeout,
    timeoutMsg: `sigue a la vista: ${selector}`,
  });
}

async function searchMusic(app: RunningApp, text: string, songId: number) {
  const { browser } = app;
  await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });
  await browser.$('[data-testid="music-search"]').setValue(text);
  await browser.waitUntil(async () => (await songRowTexts(browser, songId)).length > 0, {
    timeout: 10000,
    timeoutMsg: `la búsqueda no mostró la canción ${songId}`,
  });
}

async function openEditSong(browser: Browser, songId: number) {
  await browser.$(`[data-testid="music-row"][data-id="${songId}"] [data-testid="music-row-options"]`).click();
  await browser.$('[data-testid="menu-editSong"]').click();
  await browser.$('[data-testid="song-form"]').waitForExist({ timeout: 10000 });
}

/** Chooses the entry of an open pick list by its id, after narrowing the list by its name. */
async function pick(browser: Browser, name: string, id: number) {
  const modals = await browser.$$('[data-testid="select-modal"]');
  const modal = modals[(await modals.length) - 1];
  await modal.$('[data-testid="select-search"]').setValue(name);
  await modal.$(`[data-testid="select-option"][data-id="${id}"]`).click();
}

/** A song whose name no other song has, with at least one exercise. */
function uniqueSong(profile: Profile): { id: number; nombre: string } {
  const [id, ...name] = sqlite(
    appDb(profile),
    `SELECT t.id || '|' || t.nombre FROM kir_temas t
      WHERE (SELECT COUNT(*) FROM kir_temas t2 WHERE t2.nombre = t.nombre) = 1
        AND EXISTS (SELECT 1 FROM kir_temasejercicios_esp te WHERE te.id_tema = t.id)
      ORDER BY t.id LIMIT 1`,
  ).split('|');
  return { id: Number(id), nombre: name.join('|') };
}

describe('catalogue editing', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it("changes a song's performer and exercises, and the music list shows them", async () => {
    const profile = await catalogueProfile();
    const db = appDb(profile);
    const song = uniqueSong(profile);
    const [performerId, ...performerName] = sqlite(
      db,
      `SELECT id || '|' || nombre FROM kir_interpretes
        WHERE id <> (SELECT IFNULL(id_interprete, 0) FROM kir_temas WHERE id = ${song.id}) AND TRIM(nombre) <> ''
        ORDER BY id LIMIT 1`,
    ).split('|');
    const performer = performerName.join('|');
    const [exerciseId, ...exerciseName] = sqlite(
      db,
      `SELECT id || '|' || nombre FROM kir_ejercicios_esp e
        WHERE id NOT IN (SELECT id_ejercicio FROM kir_temasejercicios_esp WHERE id_tema = ${song.id})
          AND (SELECT COUNT(*) FROM kir_ejercicios_esp e2 WHERE e2.nombre = e.nombre) = 1
        ORDER BY id LIMIT 1`,
    ).split('|');
    const exercise = exerciseName.join('|');

    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await searchMusic(app, song.nombre, song.id);
    await openEditSong(browser, song.id);
    expect(await browser.$('[data-testid="edit-song-save"]').isEnabled()).toBe(false);

    await browser.$('[data-testid="song-performer"]').click();
    await pick(browser, performer, Number(performerId));
    await browser.$('[data-testid="exercise-add"]').click();
    await pick(browser, exercise, Number(exerciseId));
    await browser.$('[data-testid="edit-song-save"]').click();
    await gone(browser, '[data-testid="edit-song"]', 10000);
    await browser.waitUntil(async () => (await browser.$('[data-testid="music-toast"]').getText()) === 'Canción actualizada', {
      timeout: 5000,
      timeoutMsg: 'no apareció "Canción actualizada"',
    });

    await browser.waitUntil(
      async () => {
        const rows = await songRowTexts(browser, song.id);
        return rows.length > 0 && rows.every((r) => r.includes(performer)) && rows.some((r) => r.includes(exercise));
      },
      { timeout: 10000, timeoutMsg: 'la lista no muestra el intérprete y el ejercicio nuevos' },
    );
    expect(sqlite(db, `SELECT id_interprete FROM kir_temas WHERE id = ${song.id}`)).toBe(performerId);
    expect(sqlite(db, `SELECT COUNT(*) FROM kir_temasejercicios_esp WHERE id_tema = ${song.id} AND id_ejercicio = ${exerciseId}`)).toBe('1');
  });

  it('creates an exercise from the exercise picker and links the song to it', async () => {
    const profile = await catalogueProfile();
    const db = appDb(profile);
    const song = uniqueSong(profile);
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await searchMusic(app, song.nombre, song.id);
    await openEditSong(browser, song.id);

    await browser.$('[data-testid="exercise-add"]').click();
    await browser.$('[data-testid="select-modal"] [data-testid="select-add"]').click();
    await browser.$('[data-testid="create-exercise"]').waitForExist({ timeout: 5000 });
    await browser.$('[data-testid="create-exercise-name"]').setValue('Ronda de prueba e2e');
    for (const picker of ['create-exercise-type', 'create-exercise-collection']) {
      await browser.$(`[data-testid="${picker}"]`).click();
      await browser.waitUntil(async () => (await browser.$$('[data-testid="select-modal"]').length) === 2, { timeout: 5000 });
      const modals = await browser.$$('[data-testid="select-modal"]');
      await modals[1].$('[data-testid="select-option"]').click();
    }
    await browser.$('[data-testid="create-exercise-save"]').click();
    await gone(browser, '[data-testid="create-exercise"]', 10000);
    await browser.waitUntil(
      async () => (await testIdTexts(browser, 'exercise-chip')).includes('Ronda de prueba e2e'),
      { timeout: 5000, timeoutMsg: 'el ejercicio nuevo no aparece entre los elegidos' },
    );
    await browser.$('[data-testid="edit-song-save"]').click();
    await gone(browser, '[data-testid="edit-song"]', 10000);
    await browser.waitUntil(async () => (await songRowTexts(browser, song.id)).some((r) => r.includes('Ronda de prueba e2e')), {
      timeout: 10000,
      timeoutMsg: 'la lista no muestra el ejercicio nuevo',
    });
    const created = sqlite(db, `SELECT id FROM kir_ejercicios_esp WHERE nombre = 'Ronda de prueba e2e'`);
    expect(created).not.toBe('');
    expect(sqlite(db, `SELECT COUNT(*) FROM kir_temasejercicios_esp WHERE id_tema = ${song.id} AND id_ejercicio = ${created}`)).toBe('1');
  });

  it('edits a theory text and links a word from the detail panel', async () => {
    const profile = await catalogueProfile();
    const db = appDb(profile);
    // A link whose theory is the one the panel finds by the exercise's name.
    const [link, songId, theoryId, ...songName] = sqlite(
      db,
      `SELECT te.id || '|' || t.id || '|' || th.id || '|' || t.nombre
         FROM kir_temasejercicios_esp te
         JOIN kir_temas t ON t.id = te.id_tema
         JOIN kir_ejercicios_esp e ON e.id = te.id_ejercicio
         JOIN teo_teoria_esp th ON th.id = te.id_teoria
        WHERE (SELECT COUNT(*) FROM teo_teoria_esp x WHERE UPPER(TRIM(x.nombreejercicio)) = UPPER(TRIM(e.nombre))) = 1
          AND UPPER(TRIM(th.nombreejercicio)) = UPPER(TRIM(e.nombre))
          AND (SELECT COUNT(*) FROM kir_temas t2 WHERE t2.nombre = t.nombre) = 1
        ORDER BY te.id LIMIT 1`,
    ).split('|');
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await searchMusic(app, songName.join('|'), Number(songId));
    await browser.$(`[data-testid="music-row"][data-link="${link}"]`).click();
    await browser.$('[data-testid="edit-theory"]').click();
    await browser.$('[data-testid="theory-edit"]').waitForExist({ timeout: 10000 });

    const text = 'Mirar cómo se mueve la ronda (e2e)';
    await browser.$('[data-testid="theory-field"][data-field="boton07"]').click();
    await browser.$('[data-testid="theory-field-editor"]').setValue(text);
    await browser.$('[data-testid="theory-field-save"]').click();
    await gone(browser, '[data-testid="theory-field-editor"]', 5000);

    await browser.$('[data-testid="words-edit"]').click();
    await browser.$('[data-testid="word-search"]').setValue('palabrae2e');
    await browser.$('[data-testid="word-create"]').waitForExist({ timeout: 5000 });
    await browser.keys('Enter');
    await browser.waitUntil(
      async () => (await testIdTexts(browser, 'linked-word')).includes('palabrae2e'),
      { timeout: 5000, timeoutMsg: 'la palabra nueva no quedó asociada' },
    );
    await browser.$('[data-testid="words-done"]').click();
    expect(await testIdTexts(browser, 'word-chip')).toContain('palabrae2e');
    await browser.$('[data-testid="theory-edit-close"]').click();
    await gone(browser, '[data-testid="theory-edit"]', 5000);

    await browser.$('[data-testid="theory-button"][data-field="boton07"]').click();
    await browser.waitUntil(async () => (await browser.$('[data-testid="detail-content"]').getText()) === text, {
      timeout: 5000,
      timeoutMsg: 'el panel no muestra el texto nuevo',
    });
    await browser.waitUntil(async () => (await testIdTexts(browser, 'music-words')).some((t) => t.includes('palabrae2e')), {
      timeout: 5000,
      timeoutMsg: 'la tira de palabras no muestra la palabra nueva',
    });
    expect(sqlite(db, `SELECT boton07 FROM teo_teoria_esp WHERE id = ${theoryId}`)).toBe(text);
  });

  it('appends the copied theory to a session item\'s instruction, after the typed text, and keeps it after a restart', async () => {
    const profile = await catalogueProfile();
    const db = appDb(profile);
    // Every theory gets a description, so that the item's theory has something to copy.
    sqlite(db, `UPDATE teo_teoria_esp SET boton01 = 'Caminar en ronda (e2e)' WHERE TRIM(IFNULL(boton01, '')) = ''`);
    app = await startApp({ profileDir: profile.profileDir });
    let browser = app.browser;
    const openSession = async () => {
      await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
      await browser.$('button[title="Sesiones"]').click();
      await browser.$('[data-testid="session-row"]').waitForExist({ timeout: 15000 });
    };
    await openSession();
    const sessionId = Number(await browser.$('[data-testid="session-row"]').getAttribute('data-id'));
    const itemId = sqlite(
      db,
      `SELECT tc.id FROM kir_temasclases tc
         JOIN kir_temasejercicios_esp te ON te.id_tema = tc.id_tema AND te.id_ejercicio = tc.id_ejercicio
         JOIN teo_teoria_esp th ON th.id = te.id_teoria
        WHERE tc.id_clase = ${sessionId} ORDER BY tc.orden LIMIT 1`,
    );
    expect(itemId).not.toBe('');
    const item = `[data-testid="session-item"][data-id="${itemId}"]`;
    await browser.$(`[data-testid="session-row"][data-id="${sessionId}"]`).click();
    await browser.$(item).waitForExist({ timeout: 10000 });

    // An instruction typed and not yet stored when the dialog opens.
    await browser.$(item).click();
    const typed = `Consigna escrita ${Date.now()}`;
    await browser.$('[data-testid="instruction-text"]').setValue(typed);
    await browser.$(`${item} [data-testid="item-menu"]`).click();
    await browser.$('[data-testid="item-menu-popup"] button[data-key="info"]').click();
    await browser.$('[data-testid="theory-section"]').waitForExist({ timeout: 10000 });

    await browser.$('[data-testid="info-copy"]').click();
    await browser.waitUntil(async () => (await browser.$('[data-testid="dialog-toast"]').getText()) === 'Copiado al portapapeles', {
      timeout: 5000,
      timeoutMsg: 'no se copió la teoría',
    });
    await browser.$('[data-testid="info-append"]').click();
    await browser.waitUntil(async () => (await browser.$('[data-testid="dialog-toast"]').getText()) === 'Agregado a la consigna', {
      timeout: 5000,
      timeoutMsg: 'no se agregó a la consigna',
    });
    await browser.$('[data-testid="info-close"]').click();
    const expected = `${typed}\n\nDescripción:\n`;
    await browser.waitUntil(async () => (await browser.$('[data-testid="instruction-text"]').getValue()).startsWith(expected), {
      timeout: 5000,
      timeoutMsg: 'el panel no muestra la consigna agregada',
    });
    expect(sqlite(db, `SELECT comentario FROM kir_temasclases WHERE id = ${itemId}`).startsWith(expected)).toBe(true);

    await browser.closeWindow().catch(() => undefined);
    await app.exitStatus();
    await app.stop();
    app = await startApp({ profileDir: profile.profileDir });
    browser = app.browser;
    await openSession();
    await browser.$(`[data-testid="session-row"][data-id="${sessionId}"]`).click();
    await browser.$(item).waitForExist({ timeout: 10000 });
    await browser.$(item).click();
    await browser.waitUntil(async () => (await browser.$('[data-testid="instruction-text"]').getValue()).startsWith(expected), {
      timeout: 5000,
      timeoutMsg: 'la consigna no quedó tras reiniciar',
    });
  });
});
