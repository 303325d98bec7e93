// Keeps a screenshot of the program's window for every failing end-to-end test.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach } from 'vitest';
import { screenshotsDir, type Browser } from './harness';

const open = new Set<Browser>();

/** Registers a browser whose window is photographed when the current test fails. */
export function watchForFailure(browser: Browser): void {
  open.add(browser);
}

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') {
    mkdirSync(screenshotsDir, { recursive: true });
    const name = context.task.name.replace(/[^\w.-]+/g, '_').slice(0, 80);
    for (const browser of open) {
      await browser.saveScreenshot(join(screenshotsDir, `${name}.png`)).catch(() => undefined);
    }
  }
  open.clear();
});
