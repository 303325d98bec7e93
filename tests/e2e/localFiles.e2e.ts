// What the web view's own loads reach of the local disk, in the real program: the media element
// plays a song below a folder the user picked, once the host has named it (media_source), and
// nothing else; no image, request, style sheet, font, frame, track or worker reads any local file,
// inside the picked folders or out of them. The same loads of the program's own files still work.
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { grantPickedFolder } from '../../tools/devsetup';
import { encodeSong } from '../../tools/samplemusic/encode';
import { answerFileDialog, postInPage, repoRoot, startApp, type RunningApp } from './harness';

type Browser = RunningApp['browser'];

const identifier = 'org.kirtavelin.desktop';
const song = { id: 0, ubicacion: '', relativePath: '', format: 'mp3' as const, seconds: 4, frequency: 440, title: 'Prueba', artist: 'Pruebas' };

/** A folder of files that each kind of load would take, all well formed. */
async function filesFolder(folder: string): Promise<void> {
  mkdirSync(folder, { recursive: true });
  await encodeSong(song, join(folder, 'cancion.mp3'));
  copyFileSync(join(folder, 'cancion.mp3'), join(folder, 'otra cancion.mp3'));
  copyFileSync(join(repoRoot, 'icons', '32x32.png'), join(folder, 'imagen.png'));
  writeFileSync(join(folder, 'estilo.css'), 'body { color: rgb(1, 2, 3); }');
  writeFileSync(join(folder, 'texto.txt'), 'secreto');
  writeFileSync(join(folder, 'pistas.vtt'), 'WEBVTT\n\n00:00.000 --> 00:01.000\nsecreto\n');
  writeFileSync(join(folder, 'pagina.html'), '<p>secreto</p>');
  const fonts = join(repoRoot, 'node_modules', '@fontsource', 'inter', 'files');
  copyFileSync(join(fonts, readdirSync(fonts).find((name) => name.endsWith('.woff2'))!), join(folder, 'letra.woff2'));
}

/** How each kind of load of the page fares with `url`: a short word per kind. */
function probeLoads(browser: Browser, base: string, kinds: string[]): Promise<Record<string, string>> {
  return browser.executeAsync(
    (base: string, kinds: string[], done: (r: Record<string, string>) => void) => {
      const within = (ms: number, work: Promise<string>) => Promise.race([work, new Promise<string>((r) => setTimeout(() => r('sin respuesta'), ms))]);
      const event = (target: EventTarget, ok: string, failed: string) =>
        new Promise<string>((r) => {
          target.addEventListener(ok, () => r('cargó'), { once: true });
          target.addEventListener(failed, () => r('falló'), { once: true });
        });
      // A load that leaves no event to wait for is seen in the page's resource timing, which lists
      // every load that reached the network layer.
      const timed = (url: string) => new Promise<string>((r) => setTimeout(() => r(performance.getEntriesByName(url).length > 0 ? 'cargó' : 'falló'), 1500));
      const probes: Record<string, () => Promise<string>> = {
        audio: () => {
          const audio = new Audio();
          audio.muted = true;
          audio.preload = 'metadata';
          const seen = new Promise<string>((r) => {
            audio.addEventListener('canplay', () => void audio.play().catch(() => r('falló')));
            audio.addEventListener('playing', () => r('sonó'));
            audio.addEventListener('error', () => r('falló'));
          });
          audio.src = `${base}cancion.mp3`;
          return seen.finally(() => {
            audio.pause();
            audio.removeAttribute('src');
            audio.load();
          });
        },
        video: () => {
          const video = document.createElement('video');
          video.muted = true;
          const seen = event(video, 'canplay', 'error');
          video.src = `${base}cancion.mp3`;
          return seen.finally(() => {
            video.removeAttribute('src');
            video.load();
          });
        },
        img: () => {
          const img = new Image();
          const seen = event(img, 'load', 'error');
          img.src = `${base}imagen.png`;
          return seen;
        },
        fetch: () =>
          fetch(`${base}texto.txt`).then(
            (r) => r.text().then((t) => (t === 'secreto' ? 'leyó' : 'cargó')),
            () => 'falló',
          ),
        xhr: () =>
          new Promise<string>((r) => {
            const xhr = new XMLHttpRequest();
            xhr.onload = () => r(String(xhr.responseText).includes('secreto') ? 'leyó' : 'cargó');
            xhr.onerror = () => r('falló');
            try {
              xhr.open('GET', `${base}texto.txt`);
              xhr.send();
            } catch {
              r('falló');
            }
          }),
        stylesheet: () => {
          const link = document.createElement('link');
          link.rel = 'stylesheet';
          link.href = `${base}estilo.css`;
          const seen = event(link, 'load', 'error');
          document.head.appendChild(link);
          return seen.finally(() => link.remove());
        },
        cssUrl: () => {
          const div = document.createElement('div');
          div.style.cssText = `width: 8px; height: 8px; background-image: url("${base}imagen.png")`;
          document.body.appendChild(div);
          return timed(`${base}imagen.png`).finally(() => div.remove());
        },
        font: () => new FontFace('probe', `url("${base}letra.woff2")`).load().then(() => 'cargó', () => 'falló'),
        track: () => {
          const video = document.createElement('video');
          const track = document.createElement('track');
          track.kind = 'subtitles';
          track.default = true;
          track.src = `${base}pistas.vtt`;
          video.appendChild(track);
          document.body.appendChild(video);
          track.track.mode = 'hidden'; // a track loads once it is in use
          const cues = () => Array.from(track.track.cues ?? []).map((cue) => (cue as VTTCue).text);
          return within(1500, event(track, 'load', 'error'))
            .then(() => (cues().includes('secreto') ? 'leyó' : track.readyState === HTMLTrackElement.LOADED ? 'cargó' : 'falló'))
            .finally(() => video.remove());
        },
        frame: () => {
          const frame = document.createElement('iframe');
          frame.src = `${base}pagina.html`;
          const seen = new Promise<string>((r) => {
            frame.addEventListener('load', () => {
              let text: string | undefined;
              try {
                text = frame.contentDocument?.body?.textContent ?? undefined;
              } catch {
                text = undefined;
              }
              r(text?.includes('secreto') ? 'leyó' : 'falló');
            });
          });
          document.body.appendChild(frame);
          return seen.finally(() => frame.remove());
        },
        worker: () =>
          new Promise<string>((r) => {
            const code = `fetch(${JSON.stringify(`${base}texto.txt`)}).then((x) => x.text()).then((t) => postMessage(t === 'secreto' ? 'leyó' : 'cargó'), () => postMessage('falló'))`;
            const worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
            worker.onmessage = (e) => {
              worker.terminate();
              r(String(e.data));
            };
            worker.onerror = () => r('falló');
          }),
      };
      void (async () => {
        const answers: Record<string, string> = {};
        for (const kind of kinds) answers[kind] = await within(6000, probes[kind]()).catch(() => 'falló');
        done(answers);
      })();
    },
    base,
    kinds,
  );
}

const everyKind = ['audio', 'video', 'img', 'fetch', 'xhr', 'stylesheet', 'cssUrl', 'font', 'track', 'frame', 'worker'];
const refusedAll = Object.fromEntries(everyKind.map((kind) => [kind, 'falló']));

describe('local files and the web view', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('plays a named song below a picked folder and lets no other load reach a local file', async () => {
    const profileDir = mkdtempSync(join(tmpdir(), 'kir-e2e-'));
    const dataDir = join(profileDir, 'data', identifier);
    const picked = join(profileDir, 'música elegida');
    const elsewhere = join(profileDir, 'otra carpeta');
    await filesFolder(picked);
    await filesFolder(elsewhere);
    grantPickedFolder(dataDir, picked);
    app = await startApp({ profileDir });
    const { browser } = app;
    await browser.setTimeout({ script: 110_000 });
    await browser.$('#root').waitForExist({ timeout: 30000 });
    const source = (path: string) => postInPage(browser, 'invoke', { cmd: 'media_source', args: { path } });
    const folderUrl = (folder: string) => `${pathToFileURL(folder).href}/`;

    // The program's own files load as before: the probes can tell a load that works.
    expect(
      await browser.executeAsync((done: (r: unknown) => void) => {
        void fetch('/index.html').then(
          (r) => done(r.status),
          (e: unknown) => done(String(e)),
        );
      }),
    ).toBe(200);

    // Below the picked folder, before the host named any song: nothing.
    expect(await probeLoads(browser, folderUrl(picked), everyKind)).toEqual(refusedAll);

    // Named, the song plays as media, and still reads through no other load.
    const named = await source(join(picked, 'cancion.mp3'));
    expect(named).toEqual({ ok: { url: `${folderUrl(picked)}cancion.mp3`, size: expect.any(Number) as number } });
    expect(await probeLoads(browser, folderUrl(picked), everyKind)).toEqual({ ...refusedAll, audio: 'sonó', video: 'cargó' });
    // Another song of the same folder, not named, does not play.
    expect(
      await browser.executeAsync((url: string, done: (r: string) => void) => {
        const audio = new Audio(url);
        audio.addEventListener('canplay', () => done('cargó'));
        audio.addEventListener('error', () => done('falló'));
      }, `${folderUrl(picked)}otra%20cancion.mp3`),
    ).toBe('falló');

    // Outside the picked folders: no address, and no load of the file works.
    expect(await source(join(elsewhere, 'cancion.mp3'))).toEqual({ ok: { url: null, size: expect.any(Number) as number } });
    expect(await probeLoads(browser, folderUrl(elsewhere), everyKind)).toEqual(refusedAll);

    // A new document starts with no song named.
    await browser.refresh();
    await browser.$('#root').waitForExist({ timeout: 30000 });
    await browser.setTimeout({ script: 110_000 });
    expect(await probeLoads(browser, folderUrl(picked), ['audio'])).toEqual({ audio: 'falló' });
    expect((await source(join(picked, 'cancion.mp3'))).ok).toMatchObject({ url: `${folderUrl(picked)}cancion.mp3` });
    expect(await probeLoads(browser, folderUrl(picked), ['audio'])).toEqual({ audio: 'sonó' });
  }, 240_000);

  it('gives a folder picked while the program runs its songs, and no other load', async () => {
    const profileDir = mkdtempSync(join(tmpdir(), 'kir-e2e-'));
    const later = join(profileDir, 'elegida-despues');
    await filesFolder(later);
    app = await startApp({ profileDir });
    const { browser } = app;
    await browser.setTimeout({ script: 110_000 });
    await browser.$('#root').waitForExist({ timeout: 30000 });
    const song = join(later, 'cancion.mp3');
    expect(await postInPage(browser, 'invoke', { cmd: 'media_source', args: { path: song } })).toMatchObject({ ok: { url: null } });

    const title = 'Carpeta de música';
    const chosen = postInPage(browser, 'dialog', { op: 'open', directory: true, title });
    await answerFileDialog(app, { title, path: later });
    expect(await chosen).toEqual({ ok: later });

    const url = `${pathToFileURL(later).href}/`;
    expect(await postInPage(browser, 'invoke', { cmd: 'media_source', args: { path: song } })).toMatchObject({ ok: { url: `${url}cancion.mp3` } });
    expect(await probeLoads(browser, url, everyKind)).toEqual({ ...refusedAll, audio: 'sonó', video: 'cargó' });
  }, 240_000);
});
