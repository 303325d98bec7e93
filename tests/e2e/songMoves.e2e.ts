// Songs moving from the music screen: a catalogue song into a session, a personal song into the
// catalogue (found there afterwards), and a catalogue song deleted with its file. One program
// start on a profile with a personal folder and a music root of its own, so that no file of the
// shared sample music is written or removed.
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { setMusicBasePath } from '../../tools/devsetup';
import { type Browser, type RunningApp, sqlite, startApp, waitForGone } from './harness';
import { addPersonalCollection, catalogueProfile } from './profile';

/** The ids of the music rows shown. */
const rowIds = (browser: Browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-testid="music-row"]')].map((r) => Number(r.getAttribute('data-id'))));

/** Types a search and waits until the list shows (or, with `shown` false, lacks) a row of the song. */
async function searchFor(browser: Browser, text: string, id: number, shown = true) {
  await browser.$('[data-testid="music-search"]').setValue(text);
  await browser.waitUntil(async () => (await rowIds(browser)).includes(id) === shown, {
    timeout: 15000,
    timeoutMsg: `la búsqueda de "${text}" ${shown ? 'no muestra' : 'sigue mostrando'} la fila ${id}`,
  });
}

async function openMenu(browser: Browser, id: number, action: string) {
  await browser.$(`[data-testid="music-row"][data-id="${id}"] [data-testid="music-row-options"]`).click();
  await browser.$(`[data-testid="menu-${action}"]`).click();
}

async function toastSays(browser: Browser, text: string) {
  await browser.waitUntil(async () => (await browser.$('[data-testid="music-toast"]').getText().catch(() => '')) === text, {
    timeout: 10000,
    timeoutMsg: `no apareció "${text}"`,
  });
}

/** Chooses an entry of the pick list just opened, by its id, after narrowing the list by its name. */
async function pick(browser: Browser, field: string, name: string, id: number) {
  await browser.$(`[data-testid="${field}"]`).click();
  const modal = browser.$('[data-testid="select-modal"]');
  await modal.$('[data-testid="select-search"]').setValue(name);
  await modal.$(`[data-testid="select-option"][data-id="${id}"]`).click();
  await waitForGone(browser, '[data-testid="select-modal"]', 5000);
}

/** The id and name of the first row the query answers ("id|name"). */
function idAndName(db: string, query: string): { id: number; nombre: string } {
  const [id, ...name] = sqlite(db, query).split('|');
  if (!id) throw new Error(`sin resultado: ${query}`);
  return { id: Number(id), nombre: name.join('|') };
}

describe('songs moving from the music screen', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('adds a song to a session, promotes a personal song into the catalogue and deletes it', async () => {
    const profile = await catalogueProfile();
    const personal = await addPersonalCollection(profile);
    const musicRoot = join(profile.profileDir, 'musica-catalogo');
    mkdirSync(musicRoot, { recursive: true });
    setMusicBasePath(profile.dataDir, musicRoot);
    const db = join(profile.dataDir, 'app.db');

    const song = idAndName(
      db,
      `SELECT t.id || '|' || t.nombre FROM kir_temas t
        WHERE (SELECT COUNT(*) FROM kir_temas t2 WHERE t2.nombre = t.nombre) = 1
          AND EXISTS (SELECT 1 FROM kir_temasejercicios_esp te WHERE te.id_tema = t.id)
        ORDER BY t.id LIMIT 1`,
    );
    const session = idAndName(
      db,
      `SELECT id || '|' || nombre FROM kir_clases c
        WHERE papelera = 0 AND TRIM(IFNULL(nombre, '')) <> ''
          AND (SELECT COUNT(*) FROM kir_clases c2 WHERE c2.nombre = c.nombre) = 1
          AND id NOT IN (SELECT id_clase FROM kir_temasclases WHERE id_tema = ${song.id})
        ORDER BY fechaclase DESC LIMIT 1`,
    );
    const title = personal.songs[0].title;
    const itemId = Number(sqlite(db, `SELECT id FROM personal_items WHERE nombre = '${title}'`));
    const performer = idAndName(db, "SELECT id || '|' || nombre FROM kir_interpretes WHERE TRIM(nombre) <> '' ORDER BY id LIMIT 1");
    const language = idAndName(db, "SELECT id || '|' || nombre FROM kir_idiomas WHERE TRIM(nombre) <> '' ORDER BY id LIMIT 1");
    const exercise = idAndName(
      db,
      `SELECT id || '|' || nombre FROM kir_ejercicios_esp e
        WHERE (SELECT COUNT(*) FROM kir_ejercicios_esp e2 WHERE e2.nombre = e.nombre) = 1 ORDER BY id LIMIT 1`,
    );

    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });

    // A catalogue song into a session chosen by its name.
    await searchFor(browser, song.nombre, song.id);
    await openMenu(browser, song.id, 'addToSession');
    await browser.$('[data-testid="add-to-session"]').waitForExist({ timeout: 10000 });
    await browser.$('[data-testid="add-to-session-search"]').setValue(session.nombre);
    await browser.$(`[data-testid="add-to-session-row"][data-id="${session.id}"]`).click();
    await toastSays(browser, `Agregado a ${session.nombre}`);
    await waitForGone(browser, '[data-testid="add-to-session"]', 5000);
    expect(sqlite(db, `SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = ${session.id} AND id_tema = ${song.id}`)).toBe('1');

    // A personal song into the catalogue.
    await searchFor(browser, title, -itemId);
    await openMenu(browser, -itemId, 'promote');
    await browser.$('[data-testid="promote-song"] [data-testid="song-form"]').waitForExist({ timeout: 10000 });
    expect(await browser.$('[data-testid="promote-song-confirm"]').isEnabled()).toBe(false);
    await pick(browser, 'song-performer', performer.nombre, performer.id);
    await pick(browser, 'song-language', language.nombre, language.id);
    await browser.$('[data-testid="exercise-add"]').click();
    const exercises = browser.$('[data-testid="select-modal"]');
    await exercises.$('[data-testid="select-search"]').setValue(exercise.nombre);
    await exercises.$(`[data-testid="select-option"][data-id="${exercise.id}"]`).click();
    await browser.$('[data-testid="promote-song-confirm"]').click();
    await waitForGone(browser, '[data-testid="promote-song"]', 15000);
    await toastSays(browser, 'Tema pasado a Colecciones');

    const promoted = idAndName(db, `SELECT id || '|' || ubicacion FROM kir_temas WHERE nombre = '${title}'`);
    expect(promoted.nombre).toBe(`P9001\\M${String(promoted.id % 20).padStart(2, '0')}\\${promoted.id}.mp3`);
    const file = join(musicRoot, ...promoted.nombre.split('\\'));
    expect(existsSync(file)).toBe(true);
    expect(sqlite(db, `SELECT COUNT(*) FROM personal_items WHERE id = ${itemId}`)).toBe('0');
    expect(sqlite(db, `SELECT id_ejercicio FROM kir_temasejercicios_esp WHERE id_tema = ${promoted.id}`)).toBe(String(exercise.id));
    // The catalogue lists it now, and the personal row is gone.
    await searchFor(browser, title, promoted.id);
    expect(await rowIds(browser)).not.toContain(-itemId);

    // The promoted song deleted, with its file.
    await openMenu(browser, promoted.id, 'deleteSong');
    await browser.$('[data-testid="delete-song-confirm"]').waitForEnabled({ timeout: 10000 });
    expect(await browser.$('[data-testid="delete-song-confirm"]').getText()).toBe('Eliminar');
    expect(await browser.$('[data-testid="delete-song-title"]').getText()).toBe('¿Eliminar canción?');
    await browser.$('[data-testid="delete-song-confirm"]').click();
    await waitForGone(browser, '[data-testid="delete-song"]', 10000);
    await toastSays(browser, 'Canción eliminada');
    await searchFor(browser, title, promoted.id, false);
    expect(sqlite(db, `SELECT COUNT(*) FROM kir_temas WHERE id = ${promoted.id}`)).toBe('0');
    expect(existsSync(file)).toBe(false);
  }, 150000);
});
