// The library and links screens of the real program, signed in as the sample administrator of
// the development server, whose drip brings notes newer than the sample catalogue.
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { type RunningApp, sqlite, startApp, waitForGone } from './harness';
import { devServerForTests } from './devServerForTests';
import { signedInProfile } from './profile';

type Browser = RunningApp['browser'];

/** The count of a sidebar entry's badge, 0 when it shows none. */
const navBadge = (browser: Browser, label: string) =>
  browser.execute((wanted: string) => {
    const entry = [...document.querySelectorAll('button')].find((b) => (b as HTMLElement).innerText.includes(wanted));
    const badge = entry?.querySelector('[data-testid="nav-badge"]');
    return badge ? Number((badge as HTMLElement).innerText) : 0;
  }, label);

const navigate = async (browser: Browser, label: string) => {
  const entry = await browser.$(`button*=${label}`);
  await entry.click();
};

/** Replaces a field's text as a user would: select all, delete, type. */
async function typeInto(browser: Browser, selector: string, text: string) {
  const field = await browser.$(selector);
  await field.click();
  await browser.keys(['Control', 'a']);
  await browser.keys(['Backspace']);
  if (text) await field.addValue(text);
}

const tabBadge = (browser: Browser, tab: string) =>
  browser.execute((key: string) => {
    const badge = document.querySelector(`[data-testid="tab-badge-${key}"]`) as HTMLElement | null;
    return badge ? Number(badge.innerText) : 0;
  }, tab);

describe('library and links', () => {
  const server = devServerForTests();
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('counts unread notes, lowers the badges as a note opens, posts a note, and remembers the open note', async () => {
    const profile = await signedInProfile(server());
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    const appDb = join(profile.dataDir, 'app.db');
    const unread = () => Number(sqlite(appDb, 'SELECT COUNT(*) FROM teo_contenidos_esp WHERE leido = 0'));
    // The drip has brought the server's newer notes: the sidebar counts every unread item.
    // The badge is set once the refresh has counted what the drip stored.
    let before = 0;
    await browser.waitUntil(
      async () => {
        before = await navBadge(browser, 'Biblioteca');
        return before > 0 && before === unread();
      },
      { timeout: 20000, timeoutMsg: 'la insignia de la biblioteca no llegó a contar lo no leído' },
    );
    expect(sqlite(appDb, 'SELECT titulo FROM teo_contenidos_esp WHERE id_tbl = 201')).toBe('Novedades del encuentro anual');
    // The notice of what the drip brought, closed as a user would.
    await browser.$('[data-testid="biblioteca-news-text"]').waitForExist({ timeout: 10000 });
    expect(await browser.$('[data-testid="biblioteca-news-text"]').getText()).toContain('2 notas');
    await browser.$('button=Entendido').click();
    await waitForGone(browser, '[data-testid="biblioteca-news-overlay"]', 5000);

    await navigate(browser, 'Biblioteca');
    await browser.$('[data-testid="biblioteca-row"]').waitForExist({ timeout: 10000 });
    await browser.waitUntil(async () => (await tabBadge(browser, 'todos')) === before, { timeout: 10000 });
    const notesBefore = await tabBadge(browser, 'notas');

    // The server's newest note, unread, opened on "todos".
    await typeInto(browser, '[data-testid="biblioteca-search"]', 'Novedades');
    const row = await browser.$('[data-testid="biblioteca-row"][data-id="201"]');
    await row.waitForExist({ timeout: 5000 });
    await row.click();
    await browser.waitUntil(async () => (await navBadge(browser, 'Biblioteca')) === before - 1, { timeout: 10000 });
    // The tabs count again once the sidebar's count has fallen: one more read after it.
    await browser.waitUntil(
      async () => (await tabBadge(browser, 'todos')) === before - 1 && (await tabBadge(browser, 'notas')) === notesBefore - 1,
      { timeout: 10000, timeoutMsg: 'las insignias de las pestañas no bajaron con la nota abierta' },
    );
    expect(await browser.$('[data-testid="detail-nota"]').getText()).toContain('Inscripción abierta.');

    // A new note from the administrator's dialog arrives with the next drip and is listed.
    await typeInto(browser, '[data-testid="biblioteca-search"]', '');
    await browser.$('[data-testid="biblioteca-nueva"]').click();
    await browser.$('[data-testid="nueva-nota-titulo"]').setValue('Nota de prueba e2e');
    await browser.$('[data-testid="nueva-nota-cuerpo"]').setValue('Contenido de la nota.');
    await browser.$('[data-testid="nueva-nota-crear"]').click();
    await waitForGone(browser, '[data-testid="nueva-nota-modal"]', 10000);
    await typeInto(browser, '[data-testid="biblioteca-search"]', 'prueba e2e');
    await browser.$('[data-testid="biblioteca-row"][data-id="301"]').waitForExist({ timeout: 10000 });

    // Away and back: the tab and the opened note are there again.
    await typeInto(browser, '[data-testid="biblioteca-search"]', '');
    await browser.$('[data-testid="biblioteca-row"][data-id="201"]').click();
    await navigate(browser, 'Músicas');
    await browser.$('[data-testid="music-screen"]').waitForExist({ timeout: 10000 });
    await navigate(browser, 'Biblioteca');
    await browser.waitUntil(
      async () => (await browser.$('[data-testid="detail-titulo"]').getText().catch(() => '')) === 'Novedades del encuentro anual',
      { timeout: 10000 },
    );

    // The links screen and one topic.
    await navigate(browser, 'Enlaces');
    const topic = await browser.$('[data-testid="topic-row"][data-id="101"]');
    await topic.waitForExist({ timeout: 10000 });
    await topic.click();
    await browser.$('[data-testid="topic-link"]').waitForExist({ timeout: 5000 });
    expect(await browser.$('[data-testid="topic-titulo"]').getText()).toBe('Charlas del encuentro');
  });
});
