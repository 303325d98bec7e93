// Saving a session outside the program goes through the host's native file and folder dialogs:
// these tests answer the real GTK dialogs on the program's display as a user would.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { answerFileDialog, postInPage, startApp, type RunningApp } from './harness';

describe('native dialogs', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('answers the folder, file and save dialogs with the typed path', async () => {
    app = await startApp();
    const { browser } = app;
    // A dialog's request waits in the page until the dialog closes: ask once the page has started.
    await browser.$('[data-testid="login-screen"]').waitForExist({ timeout: 30000 });
    const place = mkdtempSync(join(tmpdir(), 'kir-dialog-'));
    // The only name there that starts so, with one folder inside: the entry completes the typed
    // name into "destino/" and then into "destino/dentro/" unless the helper stops it.
    const alone = join(place, 'destino');
    mkdirSync(join(alone, 'dentro'), { recursive: true });
    // Names that others start with: the completion stops where they part.
    const shared = join(place, 'destino de prueba');
    mkdirSync(join(shared, 'dentro'), { recursive: true });
    mkdirSync(join(place, 'destino de prueba largo'));
    const file = join(shared, 'notas.txt');
    writeFileSync(file, 'x');
    writeFileSync(join(shared, 'notas.txt.bak'), 'x');

    const folders: Array<{ title: string; path: string; defaultPath?: string }> = [
      // No start folder: the dialog opens on its recent files.
      { title: 'Elegir carpeta sin inicio', path: alone },
      { title: 'Elegir carpeta desde otra', path: shared, defaultPath: place },
    ];
    for (const { title, path, defaultPath } of folders) {
      const chosen = postInPage(browser, 'dialog', { op: 'open', directory: true, title, defaultPath });
      await answerFileDialog(app, { title, path });
      expect(await chosen, title).toEqual({ ok: path });
    }

    const opened = postInPage(browser, 'dialog', { op: 'open', title: 'Abrir archivo de prueba' });
    await answerFileDialog(app, { title: 'Abrir archivo de prueba', path: file });
    expect(await opened).toEqual({ ok: file });

    // A save dialog proposes a name of its own: the typed path replaces it.
    const target = join(shared, 'nuevo.rtf');
    const saved = postInPage(browser, 'dialog', { op: 'save', title: 'Guardar prueba', defaultPath: join(place, 'propuesto.rtf') });
    await answerFileDialog(app, { title: 'Guardar prueba', path: target });
    expect(await saved).toEqual({ ok: target });
  }, 120_000); // four dialogs typed at a keyboard's pace on a machine that may be busy
});
