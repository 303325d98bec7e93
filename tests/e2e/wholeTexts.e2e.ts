// In every language of the interface, at the default and the large font size, the real program
// shows its sidebar labels, column headings, toolbar buttons and dialog buttons whole: no text
// element is wider inside than its box (scrollWidth > clientWidth means it is cut). The language
// comes from the account, as after a login; the large size is chosen on the settings screen.
// The popups are looked at too: the song menu opened from a row and at the window's bottom right
// corner, the session item menu with its submenu, the session form's "+" buttons, the detail
// panel's theory buttons and the unread badges of the sidebar: no popup outside the window, no
// entry, theory button or badge cut or covered.
// A screenshot of each screen with a cut text is kept in tests/e2e/screenshots/.
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { supportedLanguages, type LanguageCode } from '../../ui/i18n/languages';
import { closeLibraryNews, type RunningApp, screenshotsDir, sqlite, startApp, waitForGone } from './harness';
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
 * session names) that the lists cut with an ellipsis by design.
 */
function cutTexts(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const containers = document.querySelectorAll('[data-testid="nav-label"], [role="columnheader"], button');
    const seen = new Set<Element>();
    const cut: string[] = [];
    for (const container of containers) {
      if (container.closest('[role="row"], [data-testid="music-list-body"], [data-testid$="-row"]')) continue;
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

/**
 * What is wrong with the popup of `selector` (with its open submenus): a part outside the window,
 * an entry outside the popup's box, or an entry covered by something else at its centre.
 */
function popupFaults(browser: Browser, selector: string): Promise<string[]> {
  return browser.execute((wanted: string) => {
    const popup = document.querySelector(wanted);
    if (!popup) return [`${wanted}: no está abierto`];
    const faults: string[] = [];
    const where = (r: DOMRect) => `${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}×${Math.round(r.height)}`;
    for (const box of [popup, ...popup.querySelectorAll('[role="menu"]')]) {
      const r = box.getBoundingClientRect();
      if (r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight) {
        faults.push(`${wanted}: fuera de la ventana (${where(r)} en ${window.innerWidth}×${window.innerHeight})`);
      }
      for (const item of box.querySelectorAll(':scope > * > [role="menuitem"], :scope > [role="menuitem"]')) {
        const e = item.getBoundingClientRect();
        const label = (item.textContent ?? '').trim();
        if (e.left < r.left - 0.5 || e.right > r.right + 0.5) faults.push(`${label}: sale del menú (${where(e)} en ${where(r)})`);
        const hit = document.elementFromPoint(e.left + e.width / 2, e.top + e.height / 2);
        if (!hit || !item.contains(hit)) faults.push(`${label}: tapado por ${hit?.outerHTML.slice(0, 80) ?? 'nada'}`);
      }
    }
    return faults;
  }, selector);
}

/**
 * What is wrong with the detail panel's theory buttons: a label wider or taller than its button,
 * a word broken across two lines, or a button outside the panel.
 */
function theoryButtonFaults(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const panel = document.querySelector('[data-testid="music-detail"]');
    const buttons = [...document.querySelectorAll('[data-testid="theory-button"]')] as HTMLElement[];
    if (!panel || buttons.length !== 10) return [`botones de teoría: ${buttons.length}`];
    const p = panel.getBoundingClientRect();
    const faults: string[] = [];
    for (const button of buttons) {
      const label = (button.textContent ?? '').trim();
      const b = button.getBoundingClientRect();
      if (button.scrollWidth > button.clientWidth || button.scrollHeight > button.clientHeight) {
        faults.push(`${label}: cortado (${button.scrollWidth}×${button.scrollHeight} > ${button.clientWidth}×${button.clientHeight})`);
      }
      if (b.left < p.left || b.right > p.right) faults.push(`${label}: fuera del panel`);
      for (const node of button.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
        const text = node.textContent ?? '';
        for (const match of text.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (lines.size > 1) faults.push(`${label}: «${match[0]}» partida en dos líneas`);
        }
      }
    }
    return faults;
  });
}

/**
 * What is wrong with the sidebar's unread badges: a badge whose centre does not stand 6 px above
 * and 6 px to the right of its icon's top right corner (a wider count grows to the right, so its
 * left edge stands 3 px before the corner), one that covers more than the corner's last 3 px of
 * the icon, one cut by the sidebar, or one under something else.
 */
function badgeFaults(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const sidebar = document.querySelector('[data-testid="sidebar"]');
    const badges = [...document.querySelectorAll('[data-testid="nav-badge"]')] as HTMLElement[];
    if (!sidebar || badges.length !== 2) return [`insignias: ${badges.length}`];
    const s = sidebar.getBoundingClientRect();
    const faults: string[] = [];
    for (const badge of badges) {
      const icon = badge.parentElement?.querySelector('i');
      if (!icon) return ['insignia sin icono'];
      const b = badge.getBoundingClientRect();
      const i = icon.getBoundingClientRect();
      const label = badge.closest('button')?.textContent?.trim() ?? '';
      if (Math.abs(b.left - (i.right - 3)) > 1 || Math.abs(b.bottom - (i.top + 3)) > 1) {
        faults.push(`${label}: insignia en ${Math.round(b.left - i.right)},${Math.round(b.bottom - i.top)} de la esquina del icono`);
      }
      const overlapX = Math.min(b.right, i.right) - Math.max(b.left, i.left);
      const overlapY = Math.min(b.bottom, i.bottom) - Math.max(b.top, i.top);
      if (overlapX > 3.5 && overlapY > 0) faults.push(`${label}: la insignia tapa el icono (${overlapX}×${overlapY})`);
      if (b.left < s.left || b.right > s.right || b.top < s.top) faults.push(`${label}: insignia cortada`);
      if (badge.scrollWidth > badge.clientWidth) faults.push(`${label}: texto de la insignia cortado`);
      // The badge takes no pointer events: let it take them for the look-up only.
      badge.style.pointerEvents = 'auto';
      const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
      badge.style.pointerEvents = '';
      if (!hit || !badge.contains(hit)) faults.push(`${label}: insignia tapada`);
    }
    return faults;
  });
}

/**
 * A mouse press and click on `on` (a menu's layer, a dialog's overlay, empty space), as a user
 * closes a popup or a dialog by pressing outside it; then waits until `gone` has left the page.
 */
async function pressOn(browser: Browser, on: string, gone: string) {
  await browser.execute((target: string) => {
    const element = document.querySelector(target);
    for (const type of ['mousedown', 'mouseup', 'click']) element?.dispatchEvent(new MouseEvent(type, { bubbles: true }));
  }, on);
  await waitForGone(browser, gone, 5000);
}

describe('texts read whole', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  for (const language of supportedLanguages) {
    it(`in ${language}, at the default and the large font size`, { timeout: 300_000 }, async () => {
      const profile = await catalogueProfile();
      await addPersonalCollection(profile);
      const authFile = join(profile.dataDir, 'auth.json');
      const auth = JSON.parse(readFileSync(authFile, 'utf8')) as { userData: string };
      auth.userData = JSON.stringify({ ...JSON.parse(auth.userData), idioma: languages[language].name });
      writeFileSync(authFile, JSON.stringify(auth), { mode: 0o600 });
      // Unread library notes and links, so that both sidebar badges show.
      sqlite(join(profile.dataDir, 'app.db'), 'UPDATE teo_contenidos_esp SET leido = 0; UPDATE kir_titulos_esp SET leido = 0;');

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

      // A look at one of the popups: its own faults and the texts cut anywhere on the page.
      // With KIR_E2E_PICTURES set, every look keeps its screenshot, to see the popups as drawn.
      const look = async (where: string, faults: string[]) => {
        const all = [...faults, ...(await cutTexts(browser))];
        failures.push(...all.map((fault) => `${where}: ${fault}`));
        if (all.length === 0 && !process.env.KIR_E2E_PICTURES) return;
        mkdirSync(screenshotsDir, { recursive: true });
        await browser.saveScreenshot(join(screenshotsDir, `popup-${language}-${where}.png`));
      };

      for (const screen of ['music', 'sessions', 'myfolders', 'settings'] as const) {
        await open(browser, screen);
        await check(`md-${screen}`);
      }
      await look('md-badges', await badgeFaults(browser));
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
      await pressOn(browser, '[data-testid="rename-modal-overlay"]', '[data-testid="rename-field"]');
      await look('lg-badges', await badgeFaults(browser));

      // The music screen: a row chosen shows its exercise and the ten theory buttons.
      await open(browser, 'music');
      await browser.$('[data-testid="music-row"]').click();
      await browser.$('[data-testid="theory-button"]').waitForExist({ timeout: 10000 });
      await look('detail-panel', await theoryButtonFaults(browser));
      // The song menu from the row's options button, near the list's right edge.
      await browser.$('[data-testid="music-row"] [data-testid="music-row-options"]').click();
      await browser.$('[data-testid="music-menu"]').waitForExist({ timeout: 5000 });
      await look('song-menu', await popupFaults(browser, '[data-testid="music-menu"]'));
      await pressOn(browser, '[data-testid="music-menu-layer"]', '[data-testid="music-menu"]');
      // The same menu asked for at the window's bottom right corner: the options button's click
      // carries that point, as a click there would.
      await browser.execute(() => {
        const button = document.querySelector('[data-testid="music-row"] [data-testid="music-row-options"]');
        const at = { bubbles: true, clientX: window.innerWidth - 2, clientY: window.innerHeight - 2 };
        button?.dispatchEvent(new MouseEvent('click', at));
      });
      await browser.$('[data-testid="music-menu"]').waitForExist({ timeout: 5000 });
      await look('song-menu-corner', await popupFaults(browser, '[data-testid="music-menu"]'));
      await pressOn(browser, '[data-testid="music-menu-layer"]', '[data-testid="music-menu"]');

      // The sessions screen: the first session's first item, its menu and the submenu.
      await open(browser, 'sessions');
      await browser.$('[data-testid="session-row"]').click();
      await browser.$('[data-testid="session-item"] [data-testid="item-menu"]').waitForExist({ timeout: 15000 });
      await browser.$('[data-testid="session-item"] [data-testid="item-menu"]').click();
      await browser.$('[data-testid="item-menu-popup"]').waitForExist({ timeout: 5000 });
      await look('item-menu', await popupFaults(browser, '[data-testid="item-menu-popup"]'));
      await browser.$('[data-testid="item-menu-popup"] [data-key="add-to-sessions"]').click();
      await browser.$('[data-testid="item-menu-popup-submenu"]').waitForExist({ timeout: 5000 });
      await look('item-submenu', await popupFaults(browser, '[data-testid="item-menu-popup"]'));
      await pressOn(browser, '[data-testid="sessions-screen"]', '[data-testid="item-menu-popup"]');

      // The session form: the "+" buttons beside the group and theme lists are filled with the
      // accent and show their white "+".
      await browser.$('[data-testid="new-session"]').click();
      await browser.$('[data-testid="session-form"]').waitForExist({ timeout: 5000 });
      const plusButtons = await browser.execute(() =>
        ['session-form-new-group', 'session-form-new-theme'].map((id) => {
          const button = document.querySelector(`[data-testid="${id}"]`) as HTMLElement;
          const primary = getComputedStyle(document.documentElement).getPropertyValue('--color-primary').trim();
          const probe = document.createElement('span');
          probe.style.color = primary;
          document.body.append(probe);
          const primaryRgb = getComputedStyle(probe).color;
          probe.remove();
          const style = getComputedStyle(button);
          const plus = getComputedStyle(button.querySelector('i') as Element).color;
          return { id, background: style.backgroundColor, primary: primaryRgb, plus };
        }),
      );
      const plusFaults = plusButtons
        .filter((b) => b.background !== b.primary || b.plus !== 'rgb(255, 255, 255)')
        .map((b) => `${b.id}: fondo ${b.background} (acento ${b.primary}), «+» ${b.plus}`);
      await look('session-form', plusFaults);
      await browser.$('[data-testid="session-form-cancel"]').click();

      expect(failures).toEqual([]);
    });
  }
});
