import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { generateCatalogue } from '../../tools/catalogue/generate';
import { startDevServer, type DevServer } from '../../tools/devserver/server';
import { startApp, type RunningApp } from './harness';

const devServerPort = 8787;
const identifier = 'org.kirtavelin.desktop';

type Browser = RunningApp['browser'];

/** The text the page shows (WebDriver's element text leaves parts of the sidebar out). */
const pageText = (browser: Browser) => browser.execute(() => document.body.innerText);

async function logIn(browser: Browser) {
  await browser.$('[data-testid="login-screen"]').waitForExist({ timeout: 15000 });
  await browser.$('input[type="email"]').setValue('bruno@kirelda.test');
  await browser.$('input[type="password"]').setValue('kirelda');
  await browser.$('button=Ingresar').click();
}

const downloads = (server: DevServer) =>
  fetch(`${server.origin}__test/log`)
    .then((r) => r.json() as Promise<Array<{ path: string }>>)
    .then((log) => log.filter((entry) => entry.path === 'export/database').length);

describe('start-up', () => {
  let server: DevServer | null = null;
  let app: RunningApp | null = null;
  beforeAll(async () => {
    server = await startDevServer({ port: devServerPort });
  });
  afterAll(async () => {
    await server?.close();
  });
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('takes a new user from the login through the catalogue download to the frame, and straight to the frame after a restart', async () => {
    app = await startApp();
    await logIn(app.browser);
    // The account's language is Portuguese: the frame speaks it.
    await app.browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 60000 });
    expect(await pageText(app.browser)).toContain('Sessões');
    expect(existsSync(join(app.dataDir, 'app.db'))).toBe(true);
    expect(await downloads(server!)).toBe(1);
    const profileDir = app.profileDir;
    await app.browser.closeWindow().catch(() => undefined);
    expect(await app.exitStatus()).toBe(0);
    await app.stop();

    app = await startApp({ profileDir });
    await app.browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    expect(await downloads(server!)).toBe(1);
    const config = JSON.parse(readFileSync(join(app.dataDir, 'config.json'), 'utf8')) as Record<string, unknown>;
    expect(config.appLanguage).toBe('pt');
  });

  /** A profile that holds the login of a sample account but no catalogue. */
  async function loggedInWithoutCatalogue(): Promise<{ profileDir: string; dataDir: string }> {
    const login = (await (
      await fetch(`${server!.origin}api/auth/login-device`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
      })
    ).json()) as { token: string; user: { name: string } };
    const profileDir = mkdtempSync(join(tmpdir(), 'kir-e2e-'));
    const dataDir = join(profileDir, 'data', identifier);
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(
      join(dataDir, 'auth.json'),
      JSON.stringify({ appToken: login.token, userData: JSON.stringify(login.user), numeroFacilitador: '1041' }, null, 2),
      { mode: 0o600 },
    );
    return { profileDir, dataDir };
  }

  it('stays in "syncing" with the error and a retry while the server is away, and reaches the frame once it is back', async () => {
    const { profileDir } = await loggedInWithoutCatalogue();
    const tokens = server!.tokens;
    await server!.close();
    server = null;

    app = await startApp({ profileDir });
    const { browser } = app;
    const error = await browser.$('[data-testid="sync-error"]');
    await error.waitForExist({ timeout: 30000 });
    expect(await browser.$('[data-testid="phase-syncing"]').isExisting()).toBe(true);

    // The server comes back and still knows the login.
    server = await startDevServer({ port: devServerPort, tokens });
    await browser.$('button=Reintentar').click();
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 60000 });
  });

  it('renews an expired login by itself and downloads the catalogue on the way to the frame', async () => {
    const { profileDir, dataDir } = await loggedInWithoutCatalogue();
    const before = (await (await fetch(`${server!.origin}__test/log`)).json()) as Array<{ path: string }>;
    await fetch(`${server!.origin}__test/expire-tokens`, { method: 'POST' });

    app = await startApp({ profileDir });
    await app.browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 60000 });
    expect(existsSync(join(dataDir, 'app.db'))).toBe(true);
    const log = ((await (await fetch(`${server!.origin}__test/log`)).json()) as Array<{ path: string }>).slice(before.length);
    expect(log.filter((e) => e.path === 'refresh')).toHaveLength(1);
    expect(log.filter((e) => e.path === 'export/database')).toHaveLength(2);
  });

  it('shows the frame in the stored theme and language', async () => {
    const profileDir = mkdtempSync(join(tmpdir(), 'kir-e2e-'));
    const dataDir = join(profileDir, 'data', identifier);
    mkdirSync(dataDir, { recursive: true });
    const catalogue = join(profileDir, 'catalogue.db');
    await generateCatalogue({ size: 'small', seed: 1, out: catalogue });
    copyFileSync(catalogue, join(dataDir, 'app.db'));
    writeFileSync(join(dataDir, 'auth.json'), JSON.stringify({ appToken: 'x', numeroFacilitador: '2203' }), { mode: 0o600 });
    writeFileSync(
      join(dataDir, 'config.json'),
      JSON.stringify({ appLanguage: 'en', appTheme: { mode: 'light', primaryColor: '#2563eb' } }, null, 2),
    );
    app = await startApp({ profileDir });
    const { browser } = app;
    const frame = await browser.$('[data-testid="app-layout"]');
    await frame.waitForExist({ timeout: 30000 });
    await browser.waitUntil(async () => (await pageText(browser)).includes('No. 2203'), { timeout: 10000 });
    expect(await pageText(browser)).toContain('Sessions');
    const primary = await browser.execute(() =>
      getComputedStyle(document.documentElement).getPropertyValue('--color-primary').trim(),
    );
    expect(primary.toLowerCase()).toBe('#2563eb');
    await browser.saveScreenshot(join(profileDir, 'frame.png'));
  });
});
