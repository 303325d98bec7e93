import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startDevServer, type DevServer } from '../../tools/devserver/server';
import { startApp, type RunningApp } from './harness';

// The program reaches the development server at its compiled-in origin.
const devServerPort = 8787;

describe('login', () => {
  let server: DevServer;
  let app: RunningApp | null = null;
  beforeAll(async () => {
    server = await startDevServer({ port: devServerPort });
  });
  afterAll(() => server.close());
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('shows the login screen without a token, the server message for a wrong password, and stores the account on success', async () => {
    app = await startApp();
    const { browser } = app;
    const screen = await browser.$('[data-testid="login-screen"]');
    await screen.waitForExist({ timeout: 15000 });

    await browser.$('input[type="email"]').setValue('ana@kirelda.test');
    await browser.$('input[type="password"]').setValue('mala');
    await browser.$('button=Ingresar').click();
    const alert = await browser.$('[role="alert"]');
    await alert.waitForExist({ timeout: 10000 });
    expect(await alert.getText()).toBe('Email o contraseña incorrectos');

    await browser.$('input[type="password"]').setValue('kirelda');
    await browser.$('input[type="password"]').addValue('\uE007'); // Enter submits
    await browser.waitUntil(async () => !(await screen.isExisting()), { timeout: 20000 });

    const auth = JSON.parse(readFileSync(join(app.dataDir, 'auth.json'), 'utf8')) as Record<string, string>;
    expect(auth.numeroFacilitador).toBe('1041');
    expect(auth.accountType).toBe('premium');
    expect(JSON.parse(auth.userData).name).toBe('Ana Morales');
    // No secret store runs here: the token is kept in auth.json, readable by its owner only.
    expect(typeof auth.appToken).toBe('string');
    expect(auth.appToken.length).toBeGreaterThan(10);
  });
});
