import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { type RunningApp, sqlite, startApp } from './harness';
import { catalogueProfile } from './profile';

type Browser = RunningApp['browser'];

const rowTexts = (browser: Browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-testid="music-row"]')].map((r) => (r as HTMLElement).innerText));

/** The audio element howler plays through (HTML5 mode), or null. */
const audioState = (browser: Browser) =>
  browser.execute(() => {
    const howler = (window as unknown as { Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement }> }> } }).Howler;
    const node = howler?._howls.at(-1)?._sounds[0]?._node;
    return node ? { time: node.currentTime, volume: node.volume, paused: node.paused, howls: howler!._howls.length } : null;
  });

async function openMusicScreen(app: RunningApp) {
  await app.browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });
}

describe('music screen', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('narrows the list by a search word and keeps a mark after a restart', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await openMusicScreen(app);
    const before = await rowTexts(browser);

    // A performer that only some songs have.
    const performer = sqlite(join(profile.dataDir, 'app.db'), 'SELECT nombre FROM kir_interpretes ORDER BY id LIMIT 1');
    const word = performer.split(' ')[0];
    await browser.$('[data-testid="music-search"]').setValue(word);
    await browser.waitUntil(async () => {
      const rows = await rowTexts(browser);
      return rows.length > 0 && rows.length < before.length && rows.every((r) => r.toLowerCase().includes(word.toLowerCase()));
    }, { timeout: 10000, timeoutMsg: `la lista no se redujo a "${word}"` });

    // Mark the first row with the star and find it marked after a restart.
    const firstRow = await browser.$('[data-testid="music-row"]');
    const linkId = await firstRow.getAttribute('data-link');
    await firstRow.click();
    const star = await browser.$('[data-testid="mark-star"]');
    await star.waitForExist({ timeout: 5000 });
    const stored = () => Number(sqlite(join(profile.dataDir, 'app.db'), `SELECT colortema FROM kir_temasejercicios_esp WHERE id = ${Number(linkId)}`) || 0);
    const marksBefore = stored();
    await star.click();
    await browser.waitUntil(async () => stored() !== marksBefore, { timeout: 5000, timeoutMsg: 'la marca no se guardó' });
    const marksAfter = stored();
    expect(marksAfter ^ marksBefore).toBe(1);

    await browser.closeWindow().catch(() => undefined);
    await app.exitStatus();
    await app.stop();
    app = await startApp({ profileDir: profile.profileDir });
    await openMusicScreen(app);
    expect(stored()).toBe(marksAfter);
    // The restarted screen shows the row as it was left: found by the same word, star and all.
    const again = app.browser;
    await again.$('[data-testid="music-search"]').setValue(word);
    const row = again.$(`[data-testid="music-row"][data-link="${linkId}"]`);
    await row.waitForExist({ timeout: 10000, timeoutMsg: 'la fila marcada no aparece tras reiniciar' });
    expect(await row.$('[data-testid="row-star"]').isExisting()).toBe((marksAfter & 1) === 1);
  }, 120_000);

  it('filters by a collection and by a mark', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await openMusicScreen(app);
    const all = await rowTexts(browser);

    await browser.$('[data-testid="collection-filter"]').click();
    const option = await browser.$('[data-testid="collection-filter-option"]');
    const collection = String(await option.getProperty('textContent')).trim();
    // The list is virtualised: compare what the rows show, not how many are drawn.
    expect(all.some((r) => !r.includes(collection))).toBe(true);
    await option.click();
    await browser.waitUntil(async () => {
      const rows = await rowTexts(browser);
      return rows.length > 0 && rows.every((r) => r.includes(collection));
    }, { timeout: 10000, timeoutMsg: `la lista no se redujo a la colección ${collection}` });
    await browser.$('[data-testid="collection-filter-option"]').click(); // off again
    await browser.keys('Escape');
    await browser.waitUntil(async () => (await rowTexts(browser)).some((r) => !r.includes(collection)), { timeout: 10000 });

    await browser.$('[data-testid="filter-star"]').click();
    await browser.waitUntil(async () => {
      return browser.execute(() => {
        const rows = [...document.querySelectorAll('[data-testid="music-row"]')];
        return rows.length > 0 && rows.every((r) => r.querySelector('[data-testid="row-star"]') !== null);
      });
    }, { timeout: 10000, timeoutMsg: 'el filtro de estrella no dejó solo las marcadas' });
  });

  it('plays a song, shows its position advancing, and fades it out on Stop and on the manual fade-out', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await openMusicScreen(app);
    await browser.$('[data-testid="music-row"]').doubleClick();
    await browser.waitUntil(async () => ((await audioState(browser))?.time ?? 0) > 1.5, {
      timeout: 20000,
      timeoutMsg: 'la canción no avanzó',
    });
    await browser.waitUntil(async () => (await browser.$('[data-testid="player-position"]').getText()) >= '0:02', {
      timeout: 5000,
      timeoutMsg: 'la barra no muestra la posición',
    });

    // Stop: the volume goes down over about a second and a half, then the audio is released.
    const playingVolume = (await audioState(browser))!.volume;
    expect(playingVolume).toBeGreaterThan(0);
    await browser.$('[aria-label="Stop"]').click();
    const stopAt = Date.now();
    await new Promise((r) => setTimeout(r, 700));
    const midFade = await audioState(browser);
    expect(midFade, 'el audio se liberó sin fundido').not.toBeNull();
    expect(midFade!.paused).toBe(false);
    expect(midFade!.volume).toBeGreaterThan(0);
    expect(midFade!.volume).toBeLessThan(playingVolume);
    await browser.waitUntil(async () => (await audioState(browser)) === null, {
      timeout: 5000,
      timeoutMsg: 'Stop no liberó el audio',
    });
    expect(Date.now() - stopAt).toBeGreaterThan(1200);
    expect(await browser.$('[aria-label="Reproducir"]').isExisting()).toBe(true);

    // The manual fade-out lowers the volume while the song goes on, then stops it and gives the
    // volume back.
    await browser.$('[data-testid="music-row"]').doubleClick();
    await browser.waitUntil(async () => ((await audioState(browser))?.time ?? 0) > 1, { timeout: 20000 });
    const start = (await audioState(browser))!;
    await browser.$('[aria-label="Fade out"]').click();
    await browser.waitUntil(async () => (await audioState(browser))!.volume < start.volume * 0.8, {
      timeout: 10000,
      timeoutMsg: 'el fade out manual no bajó el volumen',
    });
    const fading = (await audioState(browser))!;
    expect(fading.paused).toBe(false);
    expect(fading.time).toBeGreaterThan(start.time);
    await browser.waitUntil(async () => (await audioState(browser))!.paused, {
      timeout: 25000,
      timeoutMsg: 'el fade out manual no detuvo la canción',
    });
    const ended = (await audioState(browser))!;
    expect(ended.time).toBe(0);
    expect(ended.volume).toBeCloseTo(start.volume, 5);
    expect(await browser.$('[aria-label="Reproducir"]').isExisting()).toBe(true);
  }, 120_000);

  // A facilitator plays one song after another from the rows' circles: each plays to 0:02, Stop,
  // and the next circle about two seconds later, while the stop fade ends and the pointer arrives
  // on a circle it was not over. Every click must start its song. (The circle once drew its hover
  // look between the press and the release now and then, and the web view then sent no click.)
  it('starts every song clicked from a row\'s circle, one after another with Stop between', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await openMusicScreen(app);
    const lost: number[] = [];
    for (let round = 0; round < 10; round++) {
      const circles = await browser.$$('[data-testid="music-play"]').getElements();
      await circles[round % Math.min(6, circles.length)]!.click();
      const started = await browser
        .waitUntil(async () => ((await audioState(browser))?.time ?? 0) > 2, { timeout: 15000 })
        .catch(() => false);
      if (!started) lost.push(round);
      await browser.$('[aria-label="Stop"]').click();
      await new Promise((r) => setTimeout(r, 2000));
    }
    expect(lost, 'clics en el círculo que no iniciaron su canción').toEqual([]);
  }, 300_000);
});
