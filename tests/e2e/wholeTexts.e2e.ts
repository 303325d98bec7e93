// In every language of the interface, at the default and the large font size, the real program
// shows its sidebar labels, column headings, toolbar buttons and dialog buttons whole: no text
// element is wider inside than its box (scrollWidth > clientWidth means it is cut). The language
// comes from the account, as after a login; the large size is chosen on the settings screen.
// The popups are looked at too: the song menu opened from a row and at the window's bottom right
// corner, the session item menu with its submenu, the session form's "+" buttons, the detail
// panel's theory buttons and the unread badges of the sidebar: no popup outside the window, no
// entry, theory button or badge cut or covered.
// Then the same program is given a laptop's window, 1024×700, at the large and at the normal font
// size: on the music, sessions and settings screens every toolbar control stays inside the window,
// no list scrolls sideways, the music list's headings and lengths read whole and its options
// button covers no text, the player bar shows the exercise's name whole, the sidebar's labels keep
// to one line and its badges stay off their letters, a backup's "Borrar" is drawn in the danger
// colour; the song dialog keeps its buttons in view. Escape closes each dialog and menu as its
// cancel button would, the one on top first.
// Kept in tests/e2e/screenshots/: a screenshot of each screen with a cut text, and one of every
// check in the laptop's window ("window-<language>-<size>-1024-<check>.png").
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
 * What leaves a laptop's window on the current screen: a toolbar control outside the window or
 * cut off by its bar, a search box narrower than its placeholder, any control of the main area
 * past the window's edges, a sideways scroll bar (or content cut at the main area's edge), a
 * sidebar label on more than one line.
 */
function narrowFaults(browser: Browser, toolbar: string | null): Promise<string[]> {
  return browser.execute((barId: string | null) => {
    const faults: string[] = [];
    const width = window.innerWidth;
    const height = window.innerHeight;
    const where = (r: DOMRect) => `${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}×${Math.round(r.height)}`;
    const name = (e: Element) =>
      ((e as HTMLElement).title || (e.textContent ?? '').trim() || (e as HTMLInputElement).placeholder || e.getAttribute('data-testid') || e.tagName).slice(0, 40);
    const shown = (e: Element) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    const outside = (r: DOMRect, box: { left: number; top: number; right: number; bottom: number }) =>
      r.left < box.left - 0.5 || r.top < box.top - 0.5 || r.right > box.right + 0.5 || r.bottom > box.bottom + 0.5;
    const windowBox = { left: 0, top: 0, right: width, bottom: height };
    const reported = new Set<Element>();
    const canvas = document.createElement('canvas').getContext('2d')!;

    const bars = barId === null ? [] : [...document.querySelectorAll(`[data-testid="${barId}"]`)];
    if (barId !== null && bars.length !== 1) faults.push(`${barId}: ${bars.length} barras`);
    for (const bar of bars) {
      const b = bar.getBoundingClientRect();
      for (const control of bar.querySelectorAll('button, input, select')) {
        if (!shown(control)) continue;
        const r = control.getBoundingClientRect();
        if (outside(r, windowBox)) faults.push(`${name(control)}: fuera de la ventana (${where(r)} en ${width}×${height})`);
        else if (outside(r, b)) faults.push(`${name(control)}: fuera de su barra (${where(r)} en ${where(b)})`);
        else continue;
        reported.add(control);
      }
      for (const input of bar.querySelectorAll<HTMLInputElement>('input[placeholder]')) {
        const style = getComputedStyle(input);
        canvas.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const wanted = canvas.measureText(input.placeholder).width;
        if (wanted > room + 0.5) faults.push(`«${input.placeholder}»: cortado (${Math.ceil(wanted)} > ${room})`);
      }
    }

    const main = document.querySelector('main');
    if (!main) return ['sin área principal'];
    for (const control of main.querySelectorAll('button, input, select')) {
      if (reported.has(control) || !shown(control)) continue;
      const r = control.getBoundingClientRect();
      if (r.left < -0.5 || r.right > width + 0.5) faults.push(`${name(control)}: fuera de la ventana (${where(r)} en ${width}×${height})`);
    }
    if (main.scrollWidth > main.clientWidth + 1) faults.push(`el área principal no cabe (${main.scrollWidth} > ${main.clientWidth})`);
    for (const element of main.querySelectorAll('*')) {
      const overflow = getComputedStyle(element).overflowX;
      if ((overflow === 'auto' || overflow === 'scroll') && element.scrollWidth > element.clientWidth + 1) {
        const id = element.getAttribute('data-testid') ?? element.className.toString().slice(0, 60);
        faults.push(`barra horizontal en ${id} (${element.scrollWidth} > ${element.clientWidth})`);
      }
    }

    const sidebar = document.querySelector('[data-testid="sidebar"]')!.getBoundingClientRect();
    for (const label of document.querySelectorAll('[data-testid="nav-label"]')) {
      const range = document.createRange();
      range.selectNodeContents(label);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      const lines = new Set(rects.map((r) => Math.round(r.top)));
      if (lines.size > 1) faults.push(`${label.textContent}: en ${lines.size} líneas`);
      if (rects.some((r) => r.right > sidebar.right + 0.5)) faults.push(`${label.textContent}: sale de la barra lateral`);
    }
    return faults;
  }, toolbar);
}

/**
 * What is wrong with the music list and the player bar: a length cut, a cell under the row's
 * options button, the exercise's name in the player bar cut.
 */
function musicListFaults(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const faults = new Set<string>();
    const rows = [...document.querySelectorAll('[data-testid="music-row"]')];
    if (rows.length === 0) return ['la lista no muestra filas'];
    for (const row of rows) {
      const length = row.querySelector('[data-testid="music-row-duration"]')!;
      if (length.scrollWidth > length.clientWidth) faults.add(`${length.textContent}: duración cortada (${length.scrollWidth} > ${length.clientWidth})`);
      const cells = [...row.children];
      const options = cells[cells.length - 1].getBoundingClientRect();
      for (const cell of cells.slice(0, -1)) {
        if ((cell.textContent ?? '').trim() === '') continue;
        const r = cell.getBoundingClientRect();
        if (r.right > options.left + 0.5) faults.add(`${(cell.textContent ?? '').trim()}: bajo el botón de opciones (${Math.round(r.right)} > ${Math.round(options.left)})`);
      }
    }
    const exercise = document.querySelector('[data-testid="player-exercise"]');
    if (!exercise) faults.add('la barra del reproductor no muestra el ejercicio');
    else if (exercise.scrollWidth > exercise.clientWidth || exercise.scrollHeight > exercise.clientHeight + 1) {
      faults.add(`${exercise.textContent}: cortado en la barra del reproductor`);
    }
    return [...faults];
  });
}

/**
 * Letters of the sidebar's labels that an unread badge covers: for each letter beside a badge,
 * its ink (from the baseline up by the letter's ascent, down by its descent, as the label's font
 * draws it) against the badge's box.
 */
function badgeLetterFaults(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const badges = [...document.querySelectorAll('[data-testid="nav-badge"]')].map((b) => b.getBoundingClientRect());
    if (badges.length !== 2) return [`insignias: ${badges.length}`];
    const canvas = document.createElement('canvas').getContext('2d')!;
    const faults: string[] = [];
    for (const label of document.querySelectorAll<HTMLElement>('[data-testid="nav-label"]')) {
      const text = label.firstChild;
      if (!text || text.nodeType !== Node.TEXT_NODE) continue;
      const style = getComputedStyle(label);
      canvas.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const probe = document.createElement('span');
      probe.style.display = 'inline-block';
      label.append(probe);
      const baseline = probe.getBoundingClientRect().bottom;
      probe.remove();
      const letters = text.textContent ?? '';
      for (let i = 0; i < letters.length; i++) {
        if (letters[i].trim() === '') continue;
        const range = document.createRange();
        range.setStart(text, i);
        range.setEnd(text, i + 1);
        const r = range.getBoundingClientRect();
        const ink = canvas.measureText(letters[i]);
        const top = baseline - ink.actualBoundingBoxAscent;
        const bottom = baseline + ink.actualBoundingBoxDescent;
        for (const b of badges) {
          if (b.left < r.right && b.right > r.left && b.top < bottom && b.bottom > top) {
            faults.push(`${letters}: la insignia tapa «${letters[i]}» (${(b.bottom - top).toFixed(1)} px)`);
          }
        }
      }
    }
    return faults;
  });
}

/** A backup row's "Borrar" not drawn in the danger colour. */
function dangerFaults(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const row = document.querySelector('[data-testid="backup-row"]');
    const buttons = row ? [...row.querySelectorAll('button')] : [];
    const remove = buttons[buttons.length - 1];
    if (!remove) return ['sin fila de backup'];
    const colour = getComputedStyle(remove).color;
    return colour === 'rgb(229, 72, 77)' ? [] : [`${(remove.textContent ?? '').trim()}: color ${colour}, no el de peligro`];
  });
}

/**
 * What is wrong with an open dialog's own buttons (`buttons`, test ids): one outside the window
 * or outside its card, or hidden (scrolled away, covered) at its centre.
 */
function dialogButtonFaults(browser: Browser, dialog: string, buttons: string[]): Promise<string[]> {
  return browser.execute(
    (dialogId: string, ids: string[]) => {
      const card = document.querySelector(`[data-testid="${dialogId}"]`);
      if (!card) return [`${dialogId}: no está abierto`];
      const c = card.getBoundingClientRect();
      const faults: string[] = [];
      if (c.top < 0 || c.bottom > window.innerHeight || c.left < 0 || c.right > window.innerWidth) {
        faults.push(`${dialogId}: fuera de la ventana (${Math.round(c.top)}..${Math.round(c.bottom)} en ${window.innerHeight})`);
      }
      for (const id of ids) {
        const button = card.querySelector(`[data-testid="${id}"]`);
        if (!button) {
          faults.push(`${id}: no está`);
          continue;
        }
        const r = button.getBoundingClientRect();
        if (r.top < c.top || r.bottom > c.bottom || r.top < 0 || r.bottom > window.innerHeight) {
          faults.push(`${id}: fuera de la vista (${Math.round(r.top)}..${Math.round(r.bottom)} en ${Math.round(c.top)}..${Math.round(c.bottom)})`);
          continue;
        }
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (!hit || !button.contains(hit)) faults.push(`${id}: tapado por ${hit?.outerHTML.slice(0, 80) ?? 'nada'}`);
      }
      return faults;
    },
    dialog,
    buttons,
  );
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

type Look = (where: string, faults: string[]) => Promise<void>;

/** Presses Escape and answers a fault unless `gone` leaves the page. */
async function escapeCloses(browser: Browser, gone: string): Promise<string[]> {
  await browser.keys('Escape');
  return waitForGone(browser, gone, 5000).then(
    () => [],
    () => [`Escape no cerró ${gone}`],
  );
}

/**
 * The checks of a laptop's window on the music, sessions and settings screens and in the song
 * dialog, each looked at with the texts cut anywhere on the page. `longest` is the catalogue's
 * longest exercise name, which the player bar is to show whole.
 */
async function narrowChecks(browser: Browser, at: string, longest: string, look: Look) {
  await open(browser, 'music');
  // The song of the longest exercise name, chosen, so that the player bar shows it; then the
  // whole list again.
  await browser.$('[data-testid="music-search"]').setValue(longest);
  await browser.waitUntil(
    () => browser.execute((name: string) => document.querySelector('[data-testid="music-row"]')?.children[3]?.textContent === name, longest),
    { timeout: 10000, timeoutMsg: `no se encontró ${longest}` },
  );
  await browser.$('[data-testid="music-row"]').click();
  const playerFaults = await musicListFaults(browser);
  await browser.$('[data-testid="music-search-clear"]').click();
  await browser.waitUntil(
    () =>
      browser.execute((name: string) => {
        const first = document.querySelector('[data-testid="music-row"]');
        return first !== null && first.children[3]?.textContent !== name;
      }, longest),
    { timeout: 10000, timeoutMsg: 'la lista entera no vuelve' },
  );
  await look(`${at}-music`, [
    ...playerFaults.filter((fault) => fault.includes('reproductor')),
    ...(await narrowFaults(browser, 'music-toolbar')),
    ...(await musicListFaults(browser)),
    ...(await badgeLetterFaults(browser)),
  ]);

  // The song dialog from the first row's menu: its buttons in view; Escape cancels it.
  await browser.$('[data-testid="music-row"] [data-testid="music-row-options"]').click();
  await browser.$('[data-testid="menu-editSong"]').click();
  await browser.$('[data-testid="edit-song"] [data-testid="song-name"]').waitForExist({ timeout: 10000 });
  await look(`${at}-song-dialog`, await dialogButtonFaults(browser, 'edit-song', ['edit-song-cancel', 'edit-song-save']));
  const closing = await escapeCloses(browser, '[data-testid="edit-song"]');

  await open(browser, 'sessions');
  await look(`${at}-sessions`, [...closing, ...(await narrowFaults(browser, 'sessions-toolbar')), ...(await badgeLetterFaults(browser))]);
  await open(browser, 'settings');
  await browser.$('[data-testid="backup-row"]').waitForExist({ timeout: 10000 });
  await browser.execute(() => document.querySelector('[data-testid="backup-row"]')?.scrollIntoView({ block: 'center' }));
  await look(`${at}-settings`, [...(await narrowFaults(browser, null)), ...(await badgeLetterFaults(browser)), ...(await dangerFaults(browser))]);
}

/**
 * Escape on every dialog and menu of the music and sessions screens: each closes as its cancel
 * button would, a dialog or menu opened over another first; the dialogs keep their buttons in
 * view (each looked at while open).
 */
async function escapeChecks(browser: Browser, at: string, look: Look) {
  const closing: string[] = [];
  await open(browser, 'music');
  const row = '[data-testid="music-row"] [data-testid="music-row-options"]';
  await browser.$(row).click();
  await browser.$('[data-testid="music-menu"]').waitForExist({ timeout: 5000 });
  closing.push(...(await escapeCloses(browser, '[data-testid="music-menu"]')));

  await browser.$('[data-testid="collection-filter"]').click();
  await browser.$('[data-testid="collection-filter-list"]').waitForExist({ timeout: 5000 });
  closing.push(...(await escapeCloses(browser, '[data-testid="collection-filter-list"]')));

  // "Info del Ejercicio", and its theory editor over it: the editor closes first.
  await browser.$(row).click();
  await browser.$('[data-testid="menu-exerciseInfo"]').click();
  await browser.$('[data-testid="exercise-info-body"]').waitForExist({ timeout: 10000 });
  await browser.$('[data-testid="info-edit"]').waitForEnabled({ timeout: 10000 });
  await look(`${at}-exercise-info`, await dialogButtonFaults(browser, 'exercise-info', ['info-edit', 'info-close']));
  await browser.$('[data-testid="info-edit"]').click();
  await browser.$('[data-testid="theory-field"]').waitForExist({ timeout: 10000 });
  await look(`${at}-theory-editor`, await dialogButtonFaults(browser, 'theory-edit', ['theory-edit-close']));
  closing.push(...(await escapeCloses(browser, '[data-testid="theory-edit"]')));
  if (!(await browser.$('[data-testid="exercise-info"]').isExisting())) closing.push('Escape cerró también «Info del Ejercicio»');
  closing.push(...(await escapeCloses(browser, '[data-testid="exercise-info"]')));

  // The theory editor from the detail panel, with a field's editor open: Escape cancels the
  // field first, then closes the dialog.
  await browser.$('[data-testid="music-row"]').click();
  await browser.$('[data-testid="edit-theory"]').click();
  await browser.$('[data-testid="theory-field"]').waitForExist({ timeout: 10000 });
  await browser.$('[data-testid="theory-field"]').click();
  await browser.$('[data-testid="theory-field-editor"]').waitForExist({ timeout: 5000 });
  closing.push(...(await escapeCloses(browser, '[data-testid="theory-field-editor"]')));
  if (!(await browser.$('[data-testid="theory-edit"]').isExisting())) closing.push('Escape cerró el editor de teoría con el campo');
  closing.push(...(await escapeCloses(browser, '[data-testid="theory-edit"]')));

  // The sessions screen: the group filter, an item's menu, the schedule dialog, the session form
  // with its small name dialog over it.
  await open(browser, 'sessions');
  await browser.$('[data-testid="filter-groups"]').click();
  await browser.$('[data-testid="filter-groups-list"]').waitForExist({ timeout: 5000 });
  closing.push(...(await escapeCloses(browser, '[data-testid="filter-groups-list"]')));

  await browser.$('[data-testid="session-row"]').click();
  const itemMenu = '[data-testid="session-item"] [data-testid="item-menu"]';
  await browser.$(itemMenu).waitForExist({ timeout: 15000 });
  await browser.$(itemMenu).click();
  await browser.$('[data-testid="item-menu-popup"]').waitForExist({ timeout: 5000 });
  closing.push(...(await escapeCloses(browser, '[data-testid="item-menu-popup"]')));

  await browser.$(itemMenu).click();
  await browser.$('[data-testid="item-menu-popup"] [data-key="schedule"]').click();
  await browser.$('[data-testid="schedule-start"]').waitForExist({ timeout: 10000 });
  await look(`${at}-schedule-dialog`, await dialogButtonFaults(browser, 'schedule-dialog', ['schedule-cancel', 'schedule-save']));
  closing.push(...(await escapeCloses(browser, '[data-testid="schedule-dialog"]')));

  await browser.$('[data-testid="new-session"]').click();
  await browser.$('[data-testid="session-form"]').waitForExist({ timeout: 5000 });
  await look(`${at}-session-form`, await dialogButtonFaults(browser, 'session-form', ['session-form-cancel', 'session-form-save']));
  await browser.$('[data-testid="session-form-new-group"]').click();
  await browser.$('[data-testid="classification-dialog"]').waitForExist({ timeout: 5000 });
  closing.push(...(await escapeCloses(browser, '[data-testid="classification-dialog"]')));
  if (!(await browser.$('[data-testid="session-form"]').isExisting())) closing.push('Escape cerró también el formulario de sesión');
  closing.push(...(await escapeCloses(browser, '[data-testid="session-form"]')));
  await look(`${at}-escape`, closing);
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
      const longestExercise = sqlite(
        join(profile.dataDir, 'app.db'),
        'SELECT e.nombre FROM kir_ejercicios_esp e JOIN kir_temasejercicios_esp te ON te.id_ejercicio = e.id ORDER BY length(e.nombre) DESC LIMIT 1',
      );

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

      // A look at one of the popups: its own faults and the texts cut anywhere on the page. A look
      // with a fault keeps its screenshot; the looks in the laptop's window keep theirs always
      // ("window-…"), to be looked at; with KIR_E2E_PICTURES set, every look keeps one.
      const look = async (where: string, faults: string[], keep = false) => {
        const all = [...faults, ...(await cutTexts(browser))];
        failures.push(...all.map((fault) => `${where}: ${fault}`));
        if (all.length === 0 && !keep && !process.env.KIR_E2E_PICTURES) return;
        mkdirSync(screenshotsDir, { recursive: true });
        await browser.saveScreenshot(join(screenshotsDir, `${keep ? 'window' : 'popup'}-${language}-${where}.png`));
      };
      const lookKept = (where: string, faults: string[]) => look(where, faults, true);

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
      await waitForGone(browser, '[data-testid="session-form"]', 5000);

      // A laptop's window: at the large font size (as chosen above), then at the normal one.
      await browser.setWindowSize(1024, 700);
      await browser.waitUntil(() => browser.execute(() => window.innerWidth === 1024 && window.innerHeight === 700), {
        timeout: 5000,
        timeoutMsg: 'la ventana no llega a 1024×700',
      });
      // A local backup, so that the settings screen lists a row with its "Borrar".
      await open(browser, 'settings');
      await browser.$('[data-testid="backup-create"]').click();
      await browser.$('[data-testid="backup-row"]').waitForExist({ timeout: 15000 });
      for (const size of ['lg', 'md'] as const) {
        if (size === 'md') {
          await open(browser, 'settings');
          await browser.$('[data-testid="font-size-md"]').click();
          await browser.waitUntil(() => browser.execute(() => getComputedStyle(document.documentElement).getPropertyValue('--font-size-base').trim() === '14px'), { timeout: 5000 });
        }
        await narrowChecks(browser, `${size}-1024`, longestExercise, lookKept);
      }
      await escapeChecks(browser, 'md-1024', lookKept);

      expect(failures).toEqual([]);
    });
  }
});
