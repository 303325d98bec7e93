// The web view's own menu in text fields of the real program: a right click (a real X button
// press, through xdotool) in the music screen's search box opens a menu of the editing items
// only, and its Paste puts the clipboard's text into the field; a right click on a song row opens
// the program's own menu and no engine menu. The items of the native menu cannot be read from
// outside under Xvfb (no accessibility bus runs there), so the host writes the items it keeps to
// its log when it runs under WebDriver (and only then); the test reads that line.
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { closeLibraryNews, type RunningApp, startApp } from './harness';
import { catalogueProfile } from './profile';

type Browser = RunningApp['browser'];

function xdotool(display: string, args: string[]): Promise<string> {
  return new Promise((done, fail) => {
    execFile('xdotool', args, { env: { ...process.env, DISPLAY: display }, timeout: 15000 }, (error, stdout) =>
      error ? fail(error) : done(String(stdout)),
    );
  });
}

const menuLines = (profileDir: string) => {
  const log = join(profileDir, 'program.log');
  return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((l) => l.startsWith('[host] menú de edición: ')) : [];
};

/** Presses the right button on the middle of an element, as a mouse on the display would. */
async function rightClick(app: RunningApp, selector: string) {
  const { browser, display } = app;
  const rect = await browser.execute((s: string) => {
    const r = document.querySelector(s)!.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }, selector);
  const window = (await xdotool(display, ['search', '--onlyvisible', '--name', '^Kir Tavelin Desktop$'])).split(/\s+/)[0];
  await xdotool(display, ['mousemove', '--window', window, String(rect.x), String(rect.y)]);
  await xdotool(display, ['click', '3']);
}

async function searchValue(browser: Browser) {
  return browser.execute(() => (document.querySelector('[data-testid="music-search"]') as HTMLInputElement).value);
}

describe('editing menu of text fields', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('offers only the editing items, pastes the clipboard, and stays off the rows', async () => {
    const profile = await catalogueProfile();
    app = await startApp({ profileDir: profile.profileDir });
    const { browser, display } = app;
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await closeLibraryNews(browser);
    const search = await browser.$('[data-testid="music-search"]');
    await search.waitForExist({ timeout: 15000 });
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 20000 });

    // The clipboard gets a text copied from the field itself, which is then emptied.
    await search.click();
    await search.setValue('Texto copiado');
    await browser.keys(['Control', 'a']);
    await browser.keys(['Control', 'c']);
    await browser.keys(['Backspace']);
    await browser.waitUntil(async () => (await searchValue(browser)) === '', { timeout: 5000 });

    // A song row (back once the emptied search has run): the program's menu, no engine menu.
    await browser.$('[data-testid="music-row"]').waitForExist({ timeout: 20000 });
    await rightClick(app, '[data-testid="music-row"]');
    await browser.pause(800);
    expect(menuLines(profile.profileDir)).toEqual([]);
    await xdotool(display, ['key', 'Escape']);

    await rightClick(app, '[data-testid="music-search"]');
    await browser.waitUntil(() => menuLines(profile.profileDir).length > 0, { timeout: 10000, timeoutMsg: 'no se abrió el menú' });
    expect(menuLines(profile.profileDir)).toEqual(['[host] menú de edición: undo,redo,cut,copy,paste,delete,select-all']);

    // The menu's Paste, by its mnemonic ("_Paste" in the display's C locale).
    await xdotool(display, ['key', 'p']);
    await browser.waitUntil(async () => (await searchValue(browser)) === 'Texto copiado', {
      timeout: 5000,
      timeoutMsg: 'el texto del portapapeles no llegó al campo',
    });
  });
});
