// In every language of the interface, at the default and the large font size, the real program
// shows its sidebar labels, column headings, toolbar buttons and dialog buttons whole: no text
// element is wider inside than its box (scrollWidth > clientWidth means it is cut). The language
// comes from the account, as after a login; the large size is chosen on the settings screen.
// A screenshot of each screen with a cut text is kept in tests/e2e/screenshots/.
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { supportedLanguages, type LanguageCode } from '../../ui/i18n/languages';
import { closeLibraryNews, type RunningApp, screenshotsDir, startApp } from './harness';
import { addPersonalCollection, catalogueProfile } from './profile';

type Browser = RunningApp['browser'];

// The account's language name and the sidebar's settings entry in that language.
const languages: Record<LanguageCode, { name: string; settings: string }> = {
  es: { name: 'Español', settings: 'Ajustes' },
  pt: { name: 'Portugués', settings: 'Configurações' },
  de: { name: 'Alemán', settings: 'Einstellungen' },
  en: { name: 'Inglés', settings: 'Settings' },
  fr: { name: 'Francés', settings: 'Paramètres' },
  it: { name: 'Italiano', settings: 'Impostazioni' },
};

// Sidebar entries, top to bottom.
const entry = { music: 0, sessions: 1, myfolders: 2, settings: 6 } as const;
const screenTestId = {
  music: 'music-screen',
  sessions: 'sessions-screen',
  myfolders: 'myfolders-screen',
  settings: 'settings-screen',
} as const;
type Screen = keyof typeof entry;

async function open(browser: Browser, screen: Screen) {
  const buttons = await browser.$$('[data-testid="sidebar"] nav button');
  await buttons[entry[screen]].click();
  await browser.$(`[data-testid="${screenTestId[screen]}"]`).waitForExist({ timeout: 15000 });
  // The screen's first read (the catalogue, the sessions) fills its lists and headings.
  await browser.pause(800);
}

/**
 * The texts cut on the page: every element that holds text of its own inside a sidebar label, a
 * column heading or a button (toolbars and dialogs), measured on its nearest box (an inline
 * element has no width of its own). Left out: buttons of list rows, which hold data (song and
 * session names) that the lists cut with an ellipsis by design, and the ten theory buttons of
 * the music screen's detail panel, two to a row in a panel of 200 px, which shorten their
 * labels (a layout of that panel's own).
 */
function cutTexts(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const containers = document.querySelectorAll('[data-testid="nav-label"], [role="columnheader"], button');
    const seen = new Set<Element>();
    const cut: string[] = [];
    for (const container of containers) {
      if (container.closest('[role="row"], [data-testid="music-list-body"], [data-testid$="-row"], [data-testid="theory-button"]')) continue;
      for (const element of [container, ...container.querySelectorAll('*')]) {
        const ownText = [...element.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && (n.textContent ?? '').trim() !== '');
        if (!ownText) continue;
        let box: Element | null = element;
        while (box && getComputedStyle(box).display === 'inline') box = box.parentElement;
        if (!box || seen.has(box) || box.getClientRects().length === 0) continue;
        seen.add(box);
        if (box.scrollWidth > box.clientWidth) {
          cut.push(`${(box.textContent ?? '').trim()} (${box.scrollWidth} > ${box.clientWidth})`);
        }
      }
    }
    return cut;
  });
}

describe('texts read whole', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  for (const language of supportedLanguages) {
    it(`in ${language}, at the default and the large font size`, async () => {
      const profile = await catalogueProfile();
      await addPersonalCollection(profile);
      const authFile = join(profile.dataDir, 'auth.json');
      const auth = JSON.parse(readFileSync(authFile, 'utf8')) as { userData: string };
      auth.userData = JSON.stringify({ ...JSON.parse(auth.userData), idioma: languages[language].name });
      writeFileSync(authFile, JSON.stringify(auth), { mode: 0o600 });

      app = await startApp({ profileDir: profile.profileDir });
      const { browser } = app;
      await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
      await closeLibraryNews(browser);
      // The account's language is taken at start-up; the sidebar then reads in it.
      const settingsLabel = languages[language].settings;
      await browser.waitUntil(
        async () => (await browser.$$('[data-testid="nav-label"]'))[entry.settings]?.getText().then((t) => t === settingsLabel),
        { timeout: 15000, timeoutMsg: `la barra lateral no está en ${language}` },
      );

      const failures: string[] = [];
      const check = async (where: string) => {
        const cut = await cutTexts(browser);
        if (cut.length === 0) return;
        failures.push(...cut.map((text) => `${where}: ${text}`));
        mkdirSync(screenshotsDir, { recursive: true });
        await browser.saveScreenshot(join(screenshotsDir, `cut-${language}-${where}.png`));
      };

      for (const screen of ['music', 'sessions', 'myfolders', 'settings'] as const) {
        await open(browser, screen);
        await check(`md-${screen}`);
      }
      await (await browser.$('[data-testid="font-size-lg"]')).click();
      await browser.waitUntil(() => browser.execute(() => getComputedStyle(document.documentElement).getPropertyValue('--font-size-base').trim() === '16px'), { timeout: 5000 });
      await check('lg-settings');
      for (const screen of ['music', 'sessions', 'myfolders'] as const) {
        await open(browser, screen);
        await check(`lg-${screen}`);
      }
      // A dialog: the rename dialog of the personal collection.
      await (await browser.$('[data-testid="folder-card-rename"]')).click();
      await browser.$('[data-testid="rename-field"]').waitForExist({ timeout: 5000 });
      await check('lg-rename-dialog');

      expect(failures).toEqual([]);
    });
  }
});
