import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { type RunningApp, sqlite, startApp } from './harness';
import { addPersonalCollection, catalogueProfile } from './profile';
import { listDuration } from '../../ui/music/listDuration';

type Browser = RunningApp['browser'];

const rowTexts = (browser: Browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-testid="music-row"]')].map((r) => (r as HTMLElement).innerText));

/** The audio element howler plays through (HTML5 mode), or null. */
const audioTime = (browser: Browser) =>
  browser.execute(() => {
    const howler = (window as unknown as { Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement }> }> } }).Howler;
    return howler?._howls.at(-1)?._sounds[0]?._node?.currentTime ?? null;
  });

describe('personal songs in the music screen', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('lists the folder songs by their tags, narrows by the folder filter and plays one', async () => {
    const profile = await catalogueProfile();
    const personal = await addPersonalCollection(profile);
    // The stored lengths, as the scan read them from the files.
    const stored = sqlite(join(profile.dataDir, 'app.db'), 'SELECT nombre, duracion, duracion_segundos FROM personal_items ORDER BY nombre')
      .split('\n')
      .map((line) => line.split('|'));
    expect(stored.map(([nombre]) => nombre)).toEqual(personal.songs.map((s) => s.title));
    for (const [, , seconds] of stored) expect(Number(seconds)).toBeGreaterThan(0);

    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });
    const all = await rowTexts(browser);
    expect(all.some((r) => !r.includes(personal.nombre))).toBe(true);

    // The "personal" view: only the folder's songs, with their tag titles, artists and lengths.
    await browser.$('button[title="Personal"]').click();
    await browser.waitUntil(async () => (await rowTexts(browser)).length === personal.songs.length, {
      timeout: 10000,
      timeoutMsg: 'la vista personal no muestra las canciones de la carpeta',
    });
    const rows = await rowTexts(browser);
    for (const [i, song] of personal.songs.entries()) {
      expect(rows[i]).toContain(song.title);
      expect(rows[i]).toContain(song.artist);
      // The list shows the stored length in its column's form ("00:00:08" reads "00:08").
      expect(rows[i]).toContain(listDuration(stored[i][1]));
      expect(rows[i]).toContain(personal.nombre);
    }

    // Back to every song, then narrowed by the folder filter.
    await browser.$('button[title="Todo"]').click();
    await browser.waitUntil(async () => (await rowTexts(browser)).some((r) => !r.includes(personal.nombre)), { timeout: 10000 });
    await browser.$('[data-testid="folder-filter"]').click();
    const option = await browser.$('[data-testid="folder-filter-option"]');
    expect(String(await option.getProperty('textContent')).trim()).toBe(personal.nombre);
    await option.click();
    await browser.keys('Escape');
    await browser.waitUntil(async () => {
      const narrowed = await rowTexts(browser);
      return narrowed.length === personal.songs.length && narrowed.every((r) => r.includes(personal.nombre));
    }, { timeout: 10000, timeoutMsg: 'el filtro de carpetas no dejó solo la carpeta' });

    // Play the first one: its position advances.
    await browser.$('[data-testid="music-row"]').doubleClick();
    await browser.waitUntil(async () => ((await audioTime(browser)) ?? 0) > 1.5, {
      timeout: 20000,
      timeoutMsg: 'la canción personal no avanzó',
    });
    const playing = await browser.execute(() => (document.querySelector('[data-testid="music-row"][data-playing]') as HTMLElement | null)?.innerText ?? '');
    expect(playing).toContain(personal.songs[0].title);

    // Then the M4A one: a song of each format plays. Its audio is a new element, told apart from
    // the one it takes over from by a mark put on that one.
    const m4a = personal.songs.find((s) => s.file.endsWith('.m4a'))!;
    await browser.execute(() => {
      const howler = (window as unknown as { Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement & { kirBefore?: boolean } }> }> } }).Howler;
      const node = howler?._howls.at(-1)?._sounds[0]?._node;
      if (node) node.kirBefore = true;
    });
    const rowElements = await browser.$$('[data-testid="music-row"]');
    let m4aRow = null;
    for (const row of rowElements) if (String(await row.getProperty('innerText')).includes(m4a.title)) m4aRow = row;
    expect(m4aRow).not.toBeNull();
    await m4aRow!.doubleClick();
    await browser.waitUntil(
      () =>
        browser.execute(() => {
          const howler = (window as unknown as { Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement & { kirBefore?: boolean } }> }> } }).Howler;
          const node = howler?._howls.at(-1)?._sounds[0]?._node;
          return node !== undefined && node.kirBefore !== true && node.currentTime > 1.5;
        }),
      { timeout: 20000, timeoutMsg: 'la canción M4A no avanzó' },
    );
    const playingM4a = await browser.execute(() => (document.querySelector('[data-testid="music-row"][data-playing]') as HTMLElement | null)?.innerText ?? '');
    expect(playingM4a).toContain(m4a.title);
  });
});
