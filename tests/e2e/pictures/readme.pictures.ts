// Takes the README's pictures of the real program with the sample catalogue, signed in as the
// sample administrator against the development server: the music screen, the sessions screen and
// the settings screen, at the window's default size, into docs/pictures/.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, it } from 'vitest';
import { closeLibraryNews, repoRoot, type RunningApp, startApp } from '../harness';
import { devServerForTests } from '../devServerForTests';
import { signedInProfile } from '../profile';

const picturesDir = join(repoRoot, 'docs', 'pictures');
const screens = [
  { entry: 0, testId: 'music-screen', file: 'music.png', ready: '[data-testid="music-row"]' },
  { entry: 1, testId: 'sessions-screen', file: 'sessions.png', ready: '[data-testid="sessions-screen"]' },
  { entry: 6, testId: 'settings-screen', file: 'settings.png', ready: '[data-testid="settings-screen"]' },
];

const server = devServerForTests();
let app: RunningApp | null = null;
afterAll(async () => {
  await app?.stop();
});

it('takes the pictures of the music, sessions and settings screens', async () => {
  mkdirSync(picturesDir, { recursive: true });
  const profile = await signedInProfile(server());
  app = await startApp({ profileDir: profile.profileDir });
  const { browser } = app;
  await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 30000 });
  await closeLibraryNews(browser);
  for (const screen of screens) {
    const buttons = await browser.$$('[data-testid="sidebar"] nav button');
    await buttons[screen.entry].click();
    await browser.$(`[data-testid="${screen.testId}"]`).waitForExist({ timeout: 15000 });
    await browser.$(screen.ready).waitForExist({ timeout: 20000 });
    if (screen.entry === 1) {
      // The first session, opened, so that its songs show.
      const first = await browser.$('[data-testid="session-row"]');
      if (await first.isExisting()) await first.click();
    }
    // Let the lists settle and the toasts of the start go.
    await browser.pause(3500);
    await browser.saveScreenshot(join(picturesDir, screen.file));
  }
});
