// Songs mailed from the real program of the mail test build (its relay "localhost", its extra
// root made by scripts/test.sh) to an in-process test relay: one from the music screen, one from
// a session item's menu. Skipped unless KIR_MAIL_ROOT_DIR names the folder of that root.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startDevServer, type DevServer } from '../../tools/devserver/server';
import { startTestRelay, type TestRelay } from '../../ui/sharing/testRelay';
import { closeLibraryNews, startApp, type RunningApp } from './harness';
import { signedInProfile } from './profile';

type Browser = RunningApp['browser'];
const rootDir = process.env.KIR_MAIL_ROOT_DIR ?? '';

// Finds the colleague 2203 in the open song-mail dialog and sends; waits for the sent state.
async function mailToBruno(browser: Browser) {
  await browser.$('[data-testid="send-music-mail-modal"]').waitForExist({ timeout: 5000 });
  await browser.$('[data-testid="mail-number"]').addValue('2203');
  await browser.$('[data-testid="mail-search"]').click();
  await browser.$('[data-testid="mail-send"]').waitForExist({ timeout: 10000 });
  await browser.$('[data-testid="mail-send"]').click();
  await browser.$('[data-testid="mail-sent"]').waitForExist({ timeout: 60000 });
  await browser.$('button=Cerrar').click();
}

// Decodes the UTF-8 encoded words of a header value (the blanks between two words are dropped).
const decodeWords = (value: string) =>
  value.replace(/=\?utf-8\?b\?([^?]*)\?=\s*/gi, (_, text: string) => Buffer.from(text, 'base64').toString('utf8'));

function subjectOf(raw: string): string {
  return decodeWords(/^Subject: (.*)$/m.exec(raw)?.[1] ?? '');
}

// Opens a menu whose row the list may still be drawing anew (a stale row is tried again).
async function openMenu(browser: Browser, button: string, entry: string) {
  await browser.waitUntil(
    async () => {
      try {
        await browser.$(button).click();
        return await browser.$(entry).isExisting();
      } catch {
        return false;
      }
    },
    { timeout: 15000, timeoutMsg: `no se abrió el menú ${button}` },
  );
  await browser.$(entry).click();
}

// The attachment's names as older readers take them: the quoted `filename`, in encoded words
// when the name is not plain ASCII.
const attachmentNames = (raw: string) => [...raw.matchAll(/filename="([^"]+)"/g)].map((m) => decodeWords(m[1]));

describe.skipIf(rootDir === '')('song mail', () => {
  let server: DevServer;
  let relay: TestRelay;
  let app: RunningApp | null = null;
  beforeAll(async () => {
    server = await startDevServer({ port: 8787 });
    relay = await startTestRelay({
      key: readFileSync(join(rootDir, 'localhost.key'), 'utf8'),
      cert: readFileSync(join(rootDir, 'localhost.pem'), 'utf8'),
      password: 'relay-dev-password',
    });
  });
  afterAll(async () => {
    await relay.close();
    await server.close();
  });
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('mails a song from the music screen and one from a session item', async () => {
    await fetch(`${server.origin}__test/smtp-relay`, { method: 'POST', body: JSON.stringify({ port: relay.port }) });
    const profile = await signedInProfile(server, 'ana@kirelda.test');
    app = await startApp({ profileDir: profile.profileDir });
    const { browser } = app;
    await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
    await closeLibraryNews(browser);

    // A song of the music screen whose file the sample music holds.
    const row = browser.$('[data-testid="music-row"]');
    await row.waitForExist({ timeout: 30000 });
    await openMenu(browser, '[data-testid="music-row"] [data-testid="music-row-options"]', '[data-testid="menu-sendMail"]');
    await mailToBruno(browser);
    await browser.waitUntil(async () => relay.mails.length === 1, { timeout: 10000 });

    await browser.$('button[title="Sesiones"]').click();
    await browser.$('[data-testid="session-item"]').waitForExist({ timeout: 15000 });
    await openMenu(browser, '[data-testid="session-item"] [data-testid="item-menu"]', '[data-testid="item-menu-popup"] [data-key="send"]');
    await mailToBruno(browser);
    await browser.waitUntil(async () => relay.mails.length === 2, { timeout: 10000 });

    for (const mail of relay.mails) {
      expect(mail.to).toEqual(['bruno@kirelda.test']);
      // A song name that is not plain ASCII makes the whole subject one encoded UTF-8 word.
      expect(subjectOf(mail.raw)).toMatch(/^Kir Tavelin: /);
      expect(mail.raw).toMatch(/Content-Type: audio\/(mpeg|mp4)/);
      const names = attachmentNames(mail.raw);
      expect(names).toHaveLength(1);
      expect(names[0]).toMatch(/\.(mp3|m4a)$/i);
    }
  });
});
