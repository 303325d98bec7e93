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
    const place = mkdtempSync(join(tmpdir(), 'kir-dialog-'));
    // A folder with a name that others start with and one folder inside, so that the entry's
    // completion has something to offer while the path is typed.
    const folder = join(place, 'destino de prueba');
    mkdirSync(join(folder, 'dentro'), { recursive: true });
    mkdirSync(join(place, 'destino de prueba largo'));
    const file = join(folder, 'notas.txt');
    writeFileSync(file, 'x');

    const folderAnswer = postInPage(browser, 'dialog', {
      op: 'open',
      directory: true,
      title: 'Elegir carpeta de prueba',
      defaultPath: place,
    });
    await answerFileDialog(app, { title: 'Elegir carpeta de prueba', path: folder });
    expect(await folderAnswer).toEqual({ ok: folder });

    const fileAnswer = postInPage(browser, 'dialog', { op: 'open', title: 'Abrir archivo de prueba' });
    await answerFileDialog(app, { title: 'Abrir archivo de prueba', path: file });
    expect(await fileAnswer).toEqual({ ok: file });

    // A save dialog proposes a name of its own: the typed path replaces it.
    const target = join(folder, 'nuevo.rtf');
    const saveAnswer = postInPage(browser, 'dialog', { op: 'save', title: 'Guardar prueba', defaultPath: join(place, 'propuesto.rtf') });
    await answerFileDialog(app, { title: 'Guardar prueba', path: target });
    expect(await saveAnswer).toEqual({ ok: target });
  });
});
