// The playlist imports in the real program: an iTunes library file and a Winamp media-library
// folder, both written here and naming generated audio (one file missing), chosen from the
// sessions screen in the real GTK file and folder dialogs; their sessions show under
// "importadas". One program start serves both.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { itunesLibraryXml, nativeMusicFolder, writeWinampLibrary } from '../../ui/personal/playlists/testSupport';
import { writeTestSong } from '../../ui/personal/testSupport';
import { answerFileDialog, type Browser, type RunningApp, sqlite, startApp, waitForGone } from './harness';
import { catalogueProfile } from './profile';

async function sessionRowNamed(browser: Browser, name: string) {
  await browser.waitUntil(
    async () =>
      (await browser.execute(
        (wanted) => [...document.querySelectorAll('[data-testid="session-row"]')].some((row) => (row.textContent ?? '').includes(wanted)),
        name,
      )) as boolean,
    { timeout: 10000, timeoutMsg: `la sesión «${name}» no aparece en la lista` },
  );
}

/** The dialog's button of that test id. */
const button = (browser: Browser, dialog: string, testId: string) => browser.$(`[data-testid="${dialog}"] [data-testid="${testId}"]`);

const summaryText = (browser: Browser, dialog: string) => browser.$(`[data-testid="${dialog}"] [data-testid="import-summary"]`).getText();

describe('playlist imports', () => {
  let app: RunningApp | null = null;
  let music: string | null = null;
  let winamp: string | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
    for (const folder of [music, winamp]) if (folder) rmSync(folder, { recursive: true, force: true });
    music = winamp = null;
  });

  it('imports an iTunes library and a Winamp folder from the sessions screen', { timeout: 180_000 }, async () => {
    music = nativeMusicFolder('kir-e2e-playlists-');
    const uno = join(music, 'audio', 'Primera canción.mp3');
    const dos = join(music, 'audio', 'segunda.m4a');
    await writeTestSong(uno, { seconds: 2 });
    await writeTestSong(dos, { seconds: 2 });
    const xml = join(music, 'Biblioteca.xml');
    writeFileSync(
      xml,
      itunesLibraryXml(
        [
          { id: 1, name: 'Uno', totalTimeMs: 2000, path: uno, dateAdded: '2021-03-04T10:00:00Z' },
          { id: 2, name: 'Dos', totalTimeMs: 2000, path: dos, dateAdded: '2020-01-01T10:00:00Z' },
          { id: 3, name: 'Perdida', totalTimeMs: 2000, path: join(music, 'audio', 'perdida.mp3') },
        ],
        [
          { name: 'Biblioteca', trackIds: [1, 2, 3], master: true },
          { name: 'Lista de iTunes', trackIds: [1, 3, 2] },
        ],
      ),
    );
    // The media-library folder in the temporary folder: its playlist files name files by paths of
    // their own, and a hidden folder on the way would hide it from the folder dialog's entry.
    winamp = mkdtempSync(join(tmpdir(), 'kir-e2e-winamp-'));
    const ml = join(winamp, 'Plugins', 'ml');
    writeWinampLibrary(ml, [{ filename: 'plf1.m3u8', title: 'Lista de Winamp', lines: ['#EXTM3U', '#EXTINF:2,Dos', dos] }]);
    // A sibling whose name starts with the folder's keeps the location entry from completing
    // the typed name into the folder's inside.
    mkdirSync(join(winamp, 'Plugins', 'ml viejo'));

    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    const db = join(profile.dataDir, 'app.db');
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await browser.$('button[title="Sesiones"]').click();
    await browser.$('[data-testid="session-row"]').waitForExist({ timeout: 15000 });

    // iTunes: the file in the real file dialog, every year, the summary over the reloaded list.
    await browser.$('[data-testid="import-itunes"]').click();
    await button(browser, 'itunes-import', 'import-choose').click();
    await answerFileDialog(app, { title: 'Seleccionar biblioteca de iTunes (XML)', path: xml });
    await browser.$('[data-testid="itunes-year"]').waitForExist({ timeout: 10000 });
    await button(browser, 'itunes-import', 'import-start').click();
    await browser.$('[data-testid="itunes-import"] [data-testid="import-summary"]').waitForExist({ timeout: 20000 });
    expect(await summaryText(browser, 'itunes-import')).toBe('1 sesiones · 2 temas · 1 no encontrados');
    expect(await browser.$('[data-testid="type-importadas"]').getAttribute('aria-pressed')).toBe('true');
    await sessionRowNamed(browser, 'Lista de iTunes');
    await button(browser, 'itunes-import', 'import-close').click();
    await waitForGone(browser, '[data-testid="itunes-import"]', 5000);
    expect(sqlite(db, "SELECT fechaclase FROM kir_clases WHERE es_itunes = 1 AND nombre = 'Lista de iTunes'")).toBe('2021-03-04 00:00:00');

    // Winamp: no earlier import, so the import dialog; the folder in the real folder dialog.
    await browser.$('[data-testid="import-winamp"]').click();
    await button(browser, 'winamp-import', 'import-choose').click();
    await answerFileDialog(app, { title: 'Seleccioná la carpeta "ml" de Winamp (Plugins\\ml)', path: ml });
    await browser.$('[data-testid="winamp-import"] [data-testid="import-summary"]').waitForExist({ timeout: 20000 });
    expect(await summaryText(browser, 'winamp-import')).toBe('1 sesiones · 1 temas');
    await sessionRowNamed(browser, 'Lista de Winamp');
    await sessionRowNamed(browser, 'Lista de iTunes');
    await button(browser, 'winamp-import', 'import-close').click();
    await waitForGone(browser, '[data-testid="winamp-import"]', 5000);
    expect(sqlite(db, 'SELECT COUNT(*) FROM kir_clases WHERE es_itunes = 1')).toBe('2');

    // Once imported, the Winamp button offers the rescan instead.
    await browser.$('[data-testid="import-winamp"]').click();
    await browser.$('[data-testid="winamp-rescan"]').waitForExist({ timeout: 10000 });
    await button(browser, 'winamp-rescan', 'import-cancel').click();
    await waitForGone(browser, '[data-testid="winamp-rescan"]', 5000);
  });
});
