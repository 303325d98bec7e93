// The folders screen and the video library of the real program: folders chosen in the real GTK
// folder dialog, a personal collection seen on the music screen, renamed and deleted, and a
// folder of videos listed with one video renamed on disk.
import { copyFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { writeTestVideo } from '../../ui/content/testVideos';
import { writeTestSong } from '../../ui/personal/testSupport';
import { answerFileDialog, startApp, waitForGone, type RunningApp } from './harness';
import { catalogueProfile } from './profile';

type Browser = RunningApp['browser'];

const navigate = async (browser: Browser, label: string) => {
  await (await browser.$(`button*=${label}`)).click();
};

const texts = (browser: Browser, testId: string) =>
  browser.execute(
    (id: string) => [...document.querySelectorAll(`[data-testid="${id}"]`)].map((n) => (n as HTMLElement).innerText.trim()),
    testId,
  );

const waitForToast = (browser: Browser, testId: string, text: string) =>
  browser.waitUntil(async () => (await texts(browser, testId)).includes(text), {
    timeout: 20000,
    timeoutMsg: `no apareció el aviso «${text}»`,
  });

/** Replaces a field's text as a user would: select all, then type. */
async function typeInto(browser: Browser, selector: string, text: string) {
  const field = await browser.$(selector);
  await field.click();
  await browser.keys(['Control', 'a']);
  await browser.keys(['Backspace']);
  await field.addValue(text);
}

describe('folders and videos', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('adds, shows, renames and deletes a folder collection, and lists and renames a video', async () => {
    const profile = await catalogueProfile();
    const audio = join(profile.profileDir, 'musica', 'Ensayo de junio');
    await writeTestSong(join(audio, 'uno.mp3'), { title: 'Calentamiento suave', artist: 'Grupo Ensayo', seconds: 3 });
    await writeTestSong(join(audio, 'dos.m4a'), { title: 'Ronda final', artist: 'Grupo Ensayo', seconds: 2 });
    const videos = join(profile.profileDir, 'videos', 'Clases grabadas');
    await writeTestVideo(join(videos, 'Intro.mp4'));
    copyFileSync(join(videos, 'Intro.mp4'), join(videos, 'Cierre.mkv'));

    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });

    // The folder chosen in the real folder dialog becomes one collection.
    await navigate(browser, 'Mis Carpetas');
    await browser.$('[data-testid="myfolders-empty"]').waitForExist({ timeout: 10000 });
    await browser.$('[data-testid="myfolders-add"]').click();
    await answerFileDialog(app, { title: 'Elegí una carpeta', path: audio });
    await waitForToast(browser, 'myfolders-toast', "Colección 'Ensayo de junio' agregada con 2 canciones");
    expect(await texts(browser, 'folder-card-nombre')).toEqual(['Ensayo de junio']);
    expect(await texts(browser, 'folder-card-totales')).toEqual(['2 temas · 00:05']);

    // Its songs on the music screen's personal view.
    await navigate(browser, 'Músicas');
    await browser.$('button[title="Personal"]').click();
    await browser.waitUntil(async () => {
      const shown = await texts(browser, 'music-row');
      return shown.length === 2 && shown.every((r) => r.includes('Ensayo de junio'));
    }, {
      timeout: 10000,
      timeoutMsg: 'la vista personal no muestra las canciones de la carpeta',
    });
    const rows = await texts(browser, 'music-row');
    expect(rows.some((r) => r.includes('Calentamiento suave'))).toBe(true);

    // Renamed, then deleted.
    await navigate(browser, 'Mis Carpetas');
    await browser.$('[data-testid="folder-card-rename"]').click();
    await typeInto(browser, '[data-testid="rename-field"]', 'Ensayo renombrado');
    await browser.$('[data-testid="rename-save"]').click();
    await waitForGone(browser, '[data-testid="rename-modal"]', 10000);
    await browser.waitUntil(async () => (await texts(browser, 'folder-card-nombre'))[0] === 'Ensayo renombrado', { timeout: 10000 });
    await browser.$('[data-testid="folder-card-delete"]').click();
    expect(await browser.$('[data-testid="delete-folder-modal"]').getText()).toContain("Eliminar 'Ensayo renombrado'");
    await browser.$('[data-testid="delete-folder-confirm"]').click();
    await waitForToast(browser, 'myfolders-toast', 'Carpeta eliminada');
    await browser.$('[data-testid="myfolders-empty"]').waitForExist({ timeout: 10000 });
    expect(readdirSync(audio).sort()).toEqual(['dos.m4a', 'uno.mp3']);

    // A folder of videos: counted, opened, one video renamed on disk.
    await navigate(browser, 'Videoteca');
    await browser.$('[data-testid="videos-no-folders"]').waitForExist({ timeout: 10000 });
    await browser.$('[data-testid="videos-add"]').click();
    await answerFileDialog(app, { title: 'Elegí una carpeta de videos', path: videos });
    await browser.waitUntil(async () => (await texts(browser, 'video-folder-count'))[0] === '2', {
      timeout: 10000,
      timeoutMsg: 'la carpeta de videos no muestra sus dos videos',
    });
    expect(await texts(browser, 'video-folder-nombre')).toEqual(['Clases grabadas']);
    await browser.$('[data-testid="video-folder-nombre"]').click();
    await browser.waitUntil(async () => (await texts(browser, 'video-display')).length === 2, { timeout: 10000 });
    expect(await texts(browser, 'video-display')).toEqual(['Cierre', 'Intro']);

    const renames = await browser.$$('[data-testid="video-rename"]');
    await renames[1].click();
    expect(await browser.$('[data-testid="rename-video-ext"]').getText()).toBe('.mp4');
    await typeInto(browser, '[data-testid="rename-video-field"]', 'Apertura de la clase');
    await browser.$('[data-testid="rename-video-save"]').click();
    await waitForToast(browser, 'videos-toast', 'Archivo renombrado');
    expect(await texts(browser, 'video-display')).toEqual(['Apertura de la clase', 'Cierre']);
    expect(existsSync(join(videos, 'Apertura de la clase.mp4'))).toBe(true);
    expect(existsSync(join(videos, 'Intro.mp4'))).toBe(false);
  }, 180_000); // one program start with two native dialogs, on a machine that may be busy
});
