// The player in the real program: Stop pressed while a large song is still being read leaves the
// player idle for good, with no audio and a position that does not move, from the music list and
// from a session's items; the bar's volume slider follows "Fade out" down, with the audio, and is
// back at the volume once the fade-out is over; while a song plays the next one waits loaded in an
// element of its own, paused and silent, and "Siguiente" plays that element; every kind of odd song
// (tagged MP3s, M4As whose index stands at the end) plays, from its file and from a copy.
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { type RunningApp, sqlite, startApp } from './harness';
import { catalogueProfile } from './profile';
import { setMusicBasePath } from '../../tools/devsetup';
import { encodeSong } from '../../tools/samplemusic/encode';
import { writeOddSongs } from './oddSongs';

type Browser = RunningApp['browser'];

/** The audio element howler plays through (HTML5 mode), or null. */
const audioState = (browser: Browser) =>
  browser.execute(() => {
    const howler = (window as unknown as { Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement }> }> } }).Howler;
    const node = howler?._howls.at(-1)?._sounds[0]?._node;
    return node ? { time: node.currentTime, paused: node.paused, volume: node.volume } : null;
  });

/** The first MP3 file under `folder`, or null. */
function firstMp3(folder: string): string | null {
  for (const name of readdirSync(folder).sort()) {
    const path = join(folder, name);
    const found = statSync(path).isDirectory() ? firstMp3(path) : name.endsWith('.mp3') ? path : null;
    if (found) return found;
  }
  return null;
}

/** Takes `folder` out of the folders the profile's user picked (as a root set by hand would be). */
function ungrant(dataDir: string, folder: string): void {
  const grants = join(dataDir, 'grants.json');
  const granted = JSON.parse(readFileSync(grants, 'utf8')) as { folders: string[]; files: string[] };
  writeFileSync(grants, JSON.stringify({ ...granted, folders: granted.folders.filter((f) => f !== folder) }));
}

describe('player', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  /**
   * A profile whose every catalogue song is one MP3 of some 40 MB outside the folders the user
   * picked, so that reading it takes a while.
   */
  async function largeSongProfile() {
    const profile = await catalogueProfile();
    const root = join(profile.profileDir, 'musica-grande');
    mkdirSync(root, { recursive: true });
    const samplePath = firstMp3(profile.musicRoot);
    if (samplePath === null) throw new Error('sin MP3 de ejemplo');
    const sample = readFileSync(samplePath);
    const copies = Math.ceil((40 * 1024 * 1024) / sample.length);
    writeFileSync(join(root, 'grande.mp3'), Buffer.concat(Array.from({ length: copies }, () => sample)));
    setMusicBasePath(profile.dataDir, root);
    // Not a folder the user picked (a root set by hand): the song is read whole into the page, as
    // one elsewhere on the disk is, which takes a while. Below a picked folder the media reads it
    // where it lies and it plays at once.
    ungrant(profile.dataDir, root);
    sqlite(join(profile.dataDir, 'app.db'), "UPDATE kir_temas SET ubicacion = 'grande.mp3'");
    return profile;
  }

  /** A profile whose every catalogue song is one generated MP3 of `seconds`, named `name`. */
  async function oneSongProfile(name: string, seconds: number) {
    const profile = await catalogueProfile();
    const root = join(profile.profileDir, `musica-${name}`);
    mkdirSync(root, { recursive: true });
    await encodeSong(
      { id: 0, ubicacion: '', relativePath: '', format: 'mp3', seconds, frequency: 440, title: name, artist: 'Pruebas' },
      join(root, `${name}.mp3`),
    );
    setMusicBasePath(profile.dataDir, root);
    sqlite(join(profile.dataDir, 'app.db'), `UPDATE kir_temas SET ubicacion = '${name}.mp3'`);
    return profile;
  }

  /**
   * Plays the large song once through `play` (how long its load takes), stops it, then plays it
   * again and presses Stop at once: the player must stay idle until well past the load's end.
   */
  async function stopWhileLoading(browser: Browser, play: () => Promise<void>) {
    const position = () => browser.$('[data-testid="player-position"]').getText();
    const playAt = Date.now();
    await play();
    await browser.waitUntil(async () => ((await audioState(browser))?.time ?? 0) > 0, {
      timeout: 120000,
      timeoutMsg: 'la canción grande no sonó',
    });
    const loadMs = Date.now() - playAt;
    await browser.$('[aria-label="Stop"]').click();
    await browser.waitUntil(async () => (await audioState(browser)) === null, {
      timeout: 10000,
      timeoutMsg: 'Stop no liberó el audio',
    });

    await play();
    const askedAt = Date.now();
    await browser.$('[aria-label="Stop"]').click();
    const stoppedAfter = Date.now() - askedAt;
    const watchMs = loadMs * 1.5 + 3_000;
    const seen: Array<{ audio: unknown; position: string; idle: boolean }> = [];
    while (Date.now() - askedAt < watchMs) {
      seen.push({
        audio: await audioState(browser),
        position: await position(),
        idle: await browser.$('[aria-label="Reproducir"]').isEnabled(),
      });
      await new Promise((r) => setTimeout(r, 250));
    }
    // Stop came before the load would have ended.
    expect(stoppedAfter).toBeLessThan(loadMs);
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.filter((s) => s.audio !== null || s.position !== '0:00' || !s.idle)).toEqual([]);
  }

  it('stays idle after Stop pressed while a large song loads, its position still for 3 s past the load', async () => {
    const profile = await largeSongProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });
    await stopWhileLoading(browser, () => browser.$('[data-testid="music-row"]').doubleClick());
  }, 300_000);

  it('moves the volume slider and its number down with "Fade out", and gives the volume back at its end', async () => {
    const profile = await oneSongProfile('larga', 90);
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });
    await browser.$('[data-testid="music-row"]').doubleClick();
    await browser.waitUntil(async () => ((await audioState(browser))?.time ?? 0) > 0.5, {
      timeout: 60000,
      timeoutMsg: 'la canción no sonó',
    });
    // The slider, its number and the audio's volume, read at one moment.
    const bar = () =>
      browser.execute(() => {
        const howler = (window as unknown as { Howler?: { _howls: Array<{ _sounds: Array<{ _node: HTMLAudioElement }> }> } }).Howler;
        return {
          slider: Number(document.querySelector<HTMLInputElement>('input[aria-label="Volumen"]')?.value),
          number: Number(document.querySelector('[data-testid="player-volume"]')?.textContent),
          audio: howler?._howls.at(-1)?._sounds[0]?._node.volume ?? null,
        };
      });
    const before = await bar();
    expect(before.slider).toBeGreaterThan(20);
    expect(before.number).toBe(before.slider);

    await browser.$('[aria-label="Fade out"]').click();
    const seen: Array<Awaited<ReturnType<typeof bar>>> = [];
    for (let k = 0; k < 8; k++) {
      await new Promise((r) => setTimeout(r, 500));
      seen.push(await bar());
    }
    // The slider and its number go down with the audio, never up.
    expect(seen.at(-1)!.slider).toBeLessThan(before.slider - 5);
    for (const [k, now] of seen.entries()) {
      expect(now.number).toBe(now.slider);
      expect(now.slider).toBeLessThanOrEqual(k === 0 ? before.slider : seen[k - 1].slider);
      expect(Math.abs((now.audio ?? 0) * 100 - now.slider)).toBeLessThanOrEqual(2);
    }

    // Over (in some 18 s): the audio stops, the player is idle, the slider shows the volume again.
    await browser.waitUntil(async () => (await audioState(browser))?.paused === true, {
      timeout: 30000,
      timeoutMsg: 'el fade out no terminó',
    });
    await browser.waitUntil(async () => (await bar()).slider === before.slider, {
      timeout: 5000,
      timeoutMsg: 'el control de volumen no volvió al volumen',
    });
    expect((await bar()).number).toBe(before.slider);
    expect(await browser.$('[aria-label="Reproducir"]').isEnabled()).toBe(true);
  }, 300_000);

  it('keeps the next song loaded, paused and silent, and plays that same element after "Siguiente"', async () => {
    const profile = await oneSongProfile('siguiente', 60);
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });
    // Every media element the page gives a song's source to, from now on (the audio library keeps
    // the one that waits out of its list until its load takes it).
    await browser.execute(() => {
      const w = window as unknown as { songElements: HTMLMediaElement[] };
      w.songElements = [];
      const source = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src')!;
      Object.defineProperty(HTMLMediaElement.prototype, 'src', {
        ...source,
        set(this: HTMLMediaElement, value: string) {
          if (/^(blob|file):/.test(value) && !w.songElements.includes(this)) w.songElements.push(this);
          source.set!.call(this, value);
        },
      });
    });
    await browser.$('[data-testid="music-row"]').doubleClick();
    await browser.waitUntil(async () => ((await audioState(browser))?.time ?? 0) > 0.5, { timeout: 60000, timeoutMsg: 'la canción no sonó' });

    // The song elements still alive (a released one is given the audio library's silent source).
    const elements = () =>
      browser.execute(() => {
        const w = window as unknown as { songElements: HTMLMediaElement[] };
        return w.songElements
          .filter((n) => /^(blob|file):/.test(n.currentSrc || n.src))
          .map((n) => ({ paused: n.paused, volume: n.volume, ready: n.readyState, mark: n.dataset.espera ?? null, time: n.currentTime }));
      });
    // Made from the song's third second on, it reaches "canplay" (HAVE_FUTURE_DATA) and waits.
    await browser.waitUntil(
      async () => {
        const now = await elements();
        return now.length === 2 && now.some((n) => n.paused && n.ready >= 3);
      },
      { timeout: 20000, timeoutMsg: 'la canción siguiente no quedó lista' },
    );
    const waiting = (await elements()).find((n) => n.paused)!;
    expect(waiting).toMatchObject({ volume: 0, time: 0 });
    // Marked, to be told apart from any element made later.
    await browser.execute(() => {
      const w = window as unknown as { songElements: HTMLMediaElement[] };
      for (const node of w.songElements) if (node.paused && /^(blob|file):/.test(node.currentSrc || node.src)) node.dataset.espera = 'sí';
    });

    await browser.$('[aria-label="Siguiente"]').click();
    const seen: Array<Awaited<ReturnType<typeof elements>>> = [];
    await browser.waitUntil(
      async () => {
        const now = await elements();
        seen.push(now);
        return now.some((n) => !n.paused && n.mark === 'sí' && n.time > 0.3);
      },
      { timeout: 15000, interval: 100, timeoutMsg: 'la canción siguiente no sonó desde el elemento listo' },
    );
    // Never more than two elements, and no other element made for the change.
    expect(seen.every((now) => now.length <= 2)).toBe(true);
    const playing = (await elements()).filter((n) => !n.paused);
    expect(playing).toHaveLength(1);
    expect(playing[0].mark).toBe('sí');
  }, 300_000);

  it.each([
    { where: 'from its file, below the picked music folder', picked: true },
    { where: 'from an in-page copy, outside the picked folders', picked: false },
  ])('plays every kind of odd song $where', async ({ picked }) => {
    const profile = await catalogueProfile();
    const root = join(profile.profileDir, 'musica-rara');
    mkdirSync(root, { recursive: true });
    const odd = await writeOddSongs(root, 20);
    setMusicBasePath(profile.dataDir, root);
    if (!picked) ungrant(profile.dataDir, root);
    const db = join(profile.dataDir, 'app.db');
    // The catalogue's songs take the odd files in turn.
    const names = odd.map((song) => basename(song.path));
    sqlite(db, `UPDATE kir_temas SET ubicacion = CASE id % ${names.length} ${names.map((name, k) => `WHEN ${k} THEN '${name}'`).join(' ')} END`);
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 30000 });
    const links = await browser.execute(() =>
      [...document.querySelectorAll('[data-testid="music-row"]')].map((r) => Number((r as HTMLElement).dataset.link)),
    );
    const played = new Set<string>();
    for (const link of links) {
      if (played.size === names.length) break;
      const name = sqlite(db, `SELECT t.ubicacion FROM kir_temasejercicios_esp l JOIN kir_temas t ON t.id = l.id_tema WHERE l.id = ${link}`).trim();
      if (!names.includes(name) || played.has(name)) continue;
      await browser.execute((l: number) => {
        (document.querySelector(`[data-testid="music-row"][data-link="${l}"] [data-testid="music-play"]`) as HTMLButtonElement).click();
      }, link);
      const kind = odd[names.indexOf(name)].kind;
      await browser.waitUntil(async () => ((await audioState(browser))?.time ?? 0) > 1, { timeout: 30000, timeoutMsg: `no sonó: ${kind}` });
      // The page answers, and the song goes on.
      const at = (await audioState(browser))!.time;
      await browser.pause(700);
      expect((await audioState(browser))!.time, kind).toBeGreaterThan(at);
      played.add(name);
      await browser.$('[aria-label="Stop"]').click();
      await browser.waitUntil(async () => (await audioState(browser)) === null, { timeout: 10000, timeoutMsg: 'Stop no liberó el audio' });
    }
    expect([...played].sort()).toEqual([...names].sort());
  }, 300_000);

  it('stays idle after Stop pressed while a session item\'s large song loads', async () => {
    const profile = await largeSongProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await browser.$('button[title="Sesiones"]').click();
    await browser.$('[data-testid="session-row"]').waitForExist({ timeout: 15000 });
    await browser.$('[data-testid="session-row"]').click();
    await browser.$('[data-testid="session-item"] [data-testid="item-play"]').waitForExist({ timeout: 10000 });
    await stopWhileLoading(browser, () => browser.$('[data-testid="session-item"] [data-testid="item-play"]').click());
  }, 300_000);
});
