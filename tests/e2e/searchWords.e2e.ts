// Typed words find what the screen shows, in the real program: the row menu's "Filtro por" on a
// performer whose name starts with an accented capital lists that performer's rows, and so does
// the name typed in lower or upper case; in the sessions list, a name that its column cuts reads
// whole on hover, and one that fits gets no tooltip.
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { type RunningApp, sqlite, startApp } from './harness';
import { catalogueProfile } from './profile';

type Browser = RunningApp['browser'];

const rowTexts = (browser: Browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-testid="music-row"]')].map((r) => (r as HTMLElement).innerText));

const sessionNames = (browser: Browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-testid="session-name"]')].map((n) => n.textContent ?? ''));

async function listShowsOnly(browser: Browser, performer: string, what: string): Promise<string[]> {
  let rows: string[] = [];
  await browser.waitUntil(
    async () => {
      rows = await rowTexts(browser);
      return rows.length > 0 && rows.every((row) => row.includes(performer));
    },
    { timeout: 15000, timeoutMsg: `${what}: la lista no muestra solo las filas de "${performer}"` },
  );
  return rows;
}

describe('search words against shown names', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('"Filtro por" a performer with an accented capital lists its rows; typed in any case too', async () => {
    const profile = await catalogueProfile();
    const db = join(profile.dataDir, 'app.db');
    // A performer of the sample catalogue whose name starts with Á, Ñ, É or Ç and holds
    // lower-case accented letters or not ("Álvaro Medina").
    const performer = sqlite(
      db,
      `SELECT i.nombre FROM kir_interpretes i JOIN kir_temas t ON t.id_interprete = i.id
       WHERE substr(i.nombre, 1, 1) IN ('Á', 'Ñ', 'É', 'Ç') ORDER BY i.id LIMIT 1`,
    );
    expect(performer).not.toBe('');
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });

    // Its rows brought into view by its last word (plain letters), then its menu on one of them.
    const search = browser.$('[data-testid="music-search"]');
    await search.setValue(performer.split(' ').at(-1)!);
    await browser.waitUntil(async () => (await rowTexts(browser)).some((row) => row.includes(performer)), {
      timeout: 15000,
      timeoutMsg: `no aparece ninguna fila de "${performer}"`,
    });
    // Found by its text when clicked, not by its place in a list read earlier: the list may still
    // redraw on a slow machine.
    expect(performer).not.toContain('"');
    const options = browser.$(
      `//*[@data-testid="music-row"][contains(., "${performer}")]//*[@data-testid="music-row-options"]`,
    );
    await options.waitForClickable({ timeout: 15000 });
    await options.click();
    const entry = browser.$('[data-testid="menu-filterByPerformer"]');
    await entry.waitForExist({ timeout: 5000 });
    expect(await entry.getProperty('textContent')).toContain(performer);
    await entry.click();
    expect(await search.getValue()).toBe(performer);
    const filtered = await listShowsOnly(browser, performer, 'Filtro por');

    // Typed as shown, in lower case and in upper case: the same rows.
    // Emptied by the box's own clear button, as a user would: WebDriver's clear fires no input
    // event, so the box's state keeps the old text and a redraw (the list's reload on a slow
    // machine) puts it back before the typing.
    for (const typed of [performer.toLowerCase(), performer.toUpperCase()]) {
      await browser.$('[data-testid="music-search-clear"]').click();
      await browser.waitUntil(async () => (await search.getValue()) === '', { timeoutMsg: 'la búsqueda no se vació' });
      await search.addValue(typed);
      await browser.waitUntil(async () => (await search.getValue()) === typed, {
        timeout: 15000,
        timeoutMsg: `la búsqueda no muestra "${typed}"`,
      });
      const found = await listShowsOnly(browser, performer, typed);
      expect(found, typed).toEqual(filtered);
    }
  }, 120_000);

  it('shows a session name that its column cuts whole on hover, and no tooltip on one that fits', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.setWindowSize(1366, 768);
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await browser.$('button[title="Sesiones"]').click();
    await browser.$('[data-testid="session-row"]').waitForExist({ timeout: 15000 });
    // One name long enough to be cut, beside the sample's own.
    const long = 'Clase Ñandú walk con un nombre que no entra en la columna (copia)';
    sqlite(join(profile.dataDir, 'app.db'), `UPDATE kir_clases SET nombre = '${long}' WHERE id = 1`);
    await browser.$('[data-testid="session-search"]').setValue('ñandú');
    await browser.waitUntil(
      async () => (await sessionNames(browser)).some((name) => name.includes('Ñandú')),
      { timeout: 15000, timeoutMsg: 'la sesión "Clase Ñandú" no aparece buscando "ñandú"' },
    );
    await browser.$('[data-testid="sessions-toolbar"] button[title="Cerrar"]').click();
    await browser.waitUntil(async () => (await sessionNames(browser)).length > 1, { timeout: 15000 });

    let cut = 0;
    for (const name of await browser.$$('[data-testid="session-name"]')) {
      await name.moveTo();
      const state = await browser.execute((element) => {
        const span = element as unknown as HTMLElement;
        return { cut: span.scrollWidth > span.clientWidth, title: span.getAttribute('title'), text: span.textContent };
      }, name);
      if (state.cut) cut++;
      expect(state.title, String(state.text)).toBe(state.cut ? state.text : null);
    }
    expect(cut).toBeGreaterThan(0);
  }, 120_000);
});
