import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { type RunningApp, sqlite, startApp, waitForGone } from './harness';
import { catalogueProfile } from './profile';

type Browser = RunningApp['browser'];

const pageText = (browser: Browser) => browser.execute(() => document.body.innerText);

/** The audio element howler plays through (HTML5 mode), or null. */
const audioState = (browser: Browser) =>
  browser.execute(() => {
    const howler = (window as unknown as { Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement }> }> } }).Howler;
    const node = howler?._howls.at(-1)?._sounds[0]?._node;
    return node ? { time: node.currentTime, volume: node.volume, paused: node.paused } : null;
  });

async function openSessions(app: RunningApp) {
  await app.browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
  await app.browser.$('button[title="Sesiones"]').click();
  await app.browser.$('[data-testid="session-row"]').waitForExist({ timeout: 15000 });
}

describe('sessions screen', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('creates a session with the form and lists it', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await openSessions(app);
    const db = join(profile.dataDir, 'app.db');
    const before = Number(sqlite(db, 'SELECT COUNT(*) FROM kir_clases'));

    await browser.$('[data-testid="new-session"]').click();
    await browser.$('[data-testid="session-form"]').waitForExist({ timeout: 5000 });
    await browser.$('[data-testid="session-form-name"]').setValue('Clase de prueba del martes');
    const group = await browser.$('[data-testid="session-form-group"]');
    await group.selectByIndex(1);
    await browser.$('[data-testid="session-form-save"]').click();
    await waitForGone(browser, '[data-testid="session-form"]', 5000);
    await browser.waitUntil(async () => (await pageText(browser)).includes('Clase de prueba del martes'), {
      timeout: 10000,
      timeoutMsg: 'la sesión nueva no aparece en la lista',
    });
    expect(Number(sqlite(db, 'SELECT COUNT(*) FROM kir_clases'))).toBe(before + 1);
    expect(sqlite(db, "SELECT COUNT(*) FROM kir_clases WHERE nombre = 'Clase de prueba del martes'")).toBe('1');
  }, 120_000); // two program starts on a machine that may be busy

  it('reorders a session\'s items by dragging and keeps the order after a restart', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    let browser = app.browser;
    await openSessions(app);
    const firstSession = await browser.$('[data-testid="session-row"]');
    const sessionId = await firstSession.getAttribute('data-id');
    await firstSession.click();
    await browser.$('[data-testid="session-item"]').waitForExist({ timeout: 10000 });
    const songs = async () =>
      browser.execute(() =>
        [...document.querySelectorAll('[data-testid="session-item"] [data-testid="item-song"]')].map((e) => (e.textContent ?? '').trim()),
      );
    const before = await songs();
    expect(before.length).toBeGreaterThanOrEqual(3);

    // Drag the first item's handle below the third item.
    const handles = await browser.$$('[data-testid="drag-handle"]');
    const items = await browser.$$('[data-testid="session-item"]');
    const from = await handles[0].getLocation();
    const size = await handles[0].getSize();
    const target = await items[2].getLocation();
    const targetSize = await items[2].getSize();
    const x = Math.round(from.x + size.width / 2);
    const y = Math.round(from.y + size.height / 2);
    await browser
      .action('pointer', { parameters: { pointerType: 'mouse' } })
      .move({ x, y })
      .down()
      .move({ x, y: y + 8, duration: 100 })
      .move({ x, y: Math.round(target.y + targetSize.height * 0.75), duration: 400 })
      .pause(200)
      .up()
      .perform();
    await browser.waitUntil(async () => (await songs())[0] !== before[0], { timeout: 5000, timeoutMsg: 'el arrastre no cambió el orden' });
    const after = await songs();
    expect(after.slice(0, 3)).toEqual([before[1], before[2], before[0]]);

    await browser.closeWindow().catch(() => undefined);
    await app.exitStatus();
    await app.stop();
    app = await startApp({ profileDir: profile.profileDir });
    browser = app.browser;
    await openSessions(app);
    await browser.$(`[data-testid="session-row"][data-id="${sessionId}"]`).click();
    await browser.$('[data-testid="session-item"]').waitForExist({ timeout: 10000 });
    await browser.waitUntil(async () => (await songs()).length === after.length, { timeout: 5000 });
    expect(await songs()).toEqual(after);
  }, 120_000); // two program starts on a machine that may be busy

  it.each([
    { continuous: true, after: 'then the next item' },
    { continuous: false, after: 'then goes idle' },
  ])('plays a partial range with two repeats and a pause, $after', { timeout: 180000 }, async ({ continuous }) => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await openSessions(app);
    // The first sample session has several items.
    await browser.$('[data-testid="session-row"]').click();
    await browser.waitUntil(async () => (await browser.$$('[data-testid="session-item"]').length) >= 2, {
      timeout: 15000,
      timeoutMsg: 'la sesión no mostró sus temas',
    });
    let items = await browser.$$('[data-testid="session-item"]');
    const firstSong = String(await items[0].$('[data-testid="item-song"]').getProperty('textContent')).trim();
    const secondSong = String(await items[1].$('[data-testid="item-song"]').getProperty('textContent')).trim();
    expect(firstSong).not.toBe('');
    expect(secondSong).not.toBe('');
    expect(secondSong).not.toBe(firstSong);

    // Schedule the first item: from 0:05 to 0:09, repeated twice with a pause of 10 s.
    await items[0].moveTo();
    await items[0].$('[data-testid="item-menu"]').click();
    await browser.$('[data-testid="item-menu-popup"] [data-key="schedule"]').click();
    await browser.$('[data-testid="schedule-dialog"]').waitForExist({ timeout: 5000 });
    const partial = await browser.$('[data-testid="schedule-partial"]');
    if ((await partial.getAttribute('aria-checked')) !== 'true') await partial.click();
    const start = await browser.$('[data-testid="schedule-start"]');
    await start.setValue('00:05');
    const end = await browser.$('[data-testid="schedule-end"]');
    await end.setValue('00:09');
    await start.click(); // leaves the end field, which normalises it
    const repeat = await browser.$('[data-testid="schedule-repeat"]');
    if ((await repeat.getAttribute('aria-checked')) !== 'true') await repeat.click();
    const count = browser.$('[data-testid="schedule-repeat-count-value"]');
    while (Number(await count.getText()) < 2) await browser.$('[data-testid="schedule-repeat-count"] button[title="Subir"]').click();
    while (Number(await count.getText()) > 2) await browser.$('[data-testid="schedule-repeat-count"] button[title="Bajar"]').click();
    const pause = browser.$('[data-testid="schedule-pause-value"]');
    while (!(await pause.getText()).startsWith('10')) await browser.$('[data-testid="schedule-pause"] button[title="Subir"]').click();
    await browser.$('[data-testid="schedule-save"]').click();
    // Asked afresh each time: the closing dialog's element may already be gone.
    await browser.waitUntil(async () => !(await browser.$('[data-testid="schedule-dialog"]').isExisting()), {
      timeout: 5000,
      timeoutMsg: 'el diálogo de programación no se cerró',
    });

    // Continuous play as the case says (it starts off), then play the first item.
    if (continuous) await browser.$('[aria-label="Reproducción continua"]').click();
    items = await browser.$$('[data-testid="session-item"]');
    await items[0].moveTo();
    await items[0].$('[data-testid="item-play"]').click();

    // Every pass, the first included, starts at the range's start and ends 2 s after its end (the
    // end fade's tail); the pauses between the passes last about 10 s. Each pass is a new audio,
    // told apart by a mark put on its element.
    type Pass = { first: number; max: number; startedAt: number; lastPlayingAt: number };
    const passes: Pass[] = [];
    let current = null as { mark: number; pass: Pass } | null;
    // Three passes of 6 s with two pauses of 10 s, and some slack.
    const deadline = Date.now() + 75000;
    while (Date.now() < deadline) {
      const seen = await browser.execute(() => {
        const w = window as unknown as {
          Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement & { kirMark?: number } }> }> };
          kirMarks?: number;
        };
        const node = w.Howler?._howls.at(-1)?._sounds[0]?._node;
        const bar = document.querySelector('[data-testid="player-song"]')?.textContent ?? '';
        if (!node) return { bar, mark: 0, time: 0, paused: true };
        node.kirMark ??= w.kirMarks = (w.kirMarks ?? 0) + 1;
        return { bar, mark: node.kirMark, time: node.currentTime, paused: node.paused };
      });
      const now = Date.now();
      if (seen.bar.includes(secondSong) && !seen.bar.includes(firstSong)) break;
      if (!seen.paused) {
        if (current?.mark !== seen.mark) {
          current = { mark: seen.mark, pass: { first: seen.time, max: seen.time, startedAt: now, lastPlayingAt: now } };
          passes.push(current.pass);
        }
        current.pass.max = Math.max(current.pass.max, seen.time);
        current.pass.lastPlayingAt = now;
      }
      if (!continuous && passes.length === 3 && now - passes[2].lastPlayingAt > 12000) break;
      await browser.pause(100);
    }
    expect(passes).toHaveLength(3);
    passes.forEach((pass, i) => {
      expect(pass.first, `comienzo de la pasada ${i + 1}`).toBeGreaterThanOrEqual(5);
      expect(pass.first, `comienzo de la pasada ${i + 1}`).toBeLessThan(6);
      expect(pass.max, `final de la pasada ${i + 1}`).toBeGreaterThan(8.5);
      expect(pass.max, `final de la pasada ${i + 1}`).toBeLessThan(9 + 2.5);
      if (i > 0) {
        const pause = (pass.startedAt - passes[i - 1].lastPlayingAt) / 1000;
        expect(pause, `pausa antes de la pasada ${i + 1}`).toBeGreaterThan(9);
        expect(pause, `pausa antes de la pasada ${i + 1}`).toBeLessThan(12.5);
      }
    });
    const bar = String(await browser.$('[data-testid="player-song"]').getProperty('textContent'));
    if (continuous) {
      expect(bar).toContain(secondSong);
    } else {
      // Two repeats after the first pass, and then nothing more.
      expect(bar).not.toContain(secondSong);
      const state = await audioState(browser);
      expect(state === null || state.paused).toBe(true);
    }
  });
});
