import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ask, message, open, save } from './dialog';
import { setTransport } from './transport';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

describe('dialogs answered by the headless host script', () => {
  let host: HeadlessHost;
  // What the interface sent on the dialog channel, to check the field names the host reads.
  let sent: unknown[] = [];
  beforeAll(async () => {
    host = await attachHeadlessHost();
    setTransport((channel, payload) => {
      if (channel === 'dialog') sent.push(payload);
      return host.post(channel, payload);
    });
  });
  beforeEach(() => {
    sent = [];
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('opens files and folders, and answers null when cancelled', async () => {
    await host.scriptDialogs([
      { ok: '/home/ana/Música' },
      { ok: ['/m/a.mp3', '/m/b.m4a'] },
      { ok: null },
    ]);
    expect(
      await open({ directory: true, title: 'Seleccioná la carpeta raíz de tu música' }),
    ).toBe('/home/ana/Música');
    expect(
      await open({
        multiple: true,
        defaultPath: '/m',
        filters: [{ name: 'Audio', extensions: ['mp3', 'm4a'] }],
      }),
    ).toEqual(['/m/a.mp3', '/m/b.m4a']);
    expect(await open()).toBeNull();
    // The button texts come from the page; the caller's title wins over the default one.
    const texts = { title: 'Abrir', acceptLabel: 'Abrir', cancelLabel: 'Cancelar' };
    expect(sent).toEqual([
      { op: 'open', ...texts, directory: true, title: 'Seleccioná la carpeta raíz de tu música' },
      {
        op: 'open',
        ...texts,
        multiple: true,
        defaultPath: '/m',
        filters: [{ name: 'Audio', extensions: ['mp3', 'm4a'] }],
      },
      { op: 'open', ...texts },
    ]);
  });

  it('asks where to save', async () => {
    await host.scriptDialogs([{ ok: '/home/ana/sesion.rtf' }, { ok: null }]);
    const filters = [{ name: 'RTF', extensions: ['rtf'] }];
    expect(await save({ defaultPath: '/home/ana/sesion.rtf', filters })).toBe(
      '/home/ana/sesion.rtf',
    );
    expect(await save()).toBeNull();
    const texts = { title: 'Guardar', acceptLabel: 'Guardar', cancelLabel: 'Cancelar' };
    expect(sent).toEqual([
      { op: 'save', ...texts, defaultPath: '/home/ana/sesion.rtf', filters },
      { op: 'save', ...texts },
    ]);
  });

  it('shows messages and yes/no questions', async () => {
    await host.scriptDialogs([{ ok: null }, { ok: true }, { ok: false }, { ok: null }]);
    const notFound = 'Archivo no encontrado en la carpeta de Apuntes';
    await message(notFound, { kind: 'warning', okLabel: 'OK' });
    const labels = { title: 'Restaurar', okLabel: 'Sí', cancelLabel: 'No' };
    expect(await ask('¿Restaurar la copia?', labels)).toBe(true);
    expect(await ask('¿Borrar?', 'Confirmar')).toBe(false);
    await message('Listo', { okLabel: undefined });
    expect(sent).toEqual([
      { op: 'message', message: notFound, kind: 'warning', okLabel: 'OK' },
      { op: 'ask', message: '¿Restaurar la copia?', ...labels },
      { op: 'ask', message: '¿Borrar?', okLabel: 'Sí', cancelLabel: 'No', title: 'Confirmar' },
      { op: 'message', message: 'Listo', okLabel: 'Aceptar' },
    ]);
  });

  it('rejects with the error text of a dialog that failed', async () => {
    await host.scriptDialogs([{ err: 'sin pantalla' }]);
    await expect(open()).rejects.toBe('sin pantalla');
    await expect(host.post('dialog', { op: 'confirm', message: 'x' })).rejects.toBe(
      'dialog.confirm no está permitido',
    );
  });
});
