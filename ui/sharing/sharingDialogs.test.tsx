// @vitest-environment jsdom
// The share and song-mail dialogs through the headless host against the development server.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAuthValue, setToken } from '../account/authStore';
import { startAccountHarness, type AccountHarness } from '../account/testSupport';
import { i18n } from '../i18n';
import { initI18n } from '../i18n/setup';
import type { SessionSummary } from '../sessions/data/types';
import { SendMusicMailModal } from './SendMusicMailModal';
import { ShareSessionModal } from './ShareSessionModal';
import { UNEXPECTED_ANSWER, getShareInfo } from './kirShareApi';
import { useDownloadReceived } from './useDownloadReceived';

const session = { id: 1, name: 'Clase de prueba' } as SessionSummary;

describe('sharing dialogs', () => {
  let harness: AccountHarness;
  beforeAll(async () => {
    harness = await startAccountHarness();
    await initI18n();
    await i18n.changeLanguage('es');
  });
  afterAll(() => harness.stop());
  beforeEach(async () => {
    await harness.clearAuth();
    await harness.control('reset');
    const answer = await fetch(`${harness.devServer.origin}api/auth/login-device`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
    });
    await setToken(((await answer.json()) as { token: string }).token);
    await setAuthValue('numeroFacilitador', '1041');
  });
  afterEach(() => cleanup());

  const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });

  it('validates the recipient number of a share and forgets it when the kind of program changes', async () => {
    render(
      <ShareSessionModal isOpen session={session} currentUserName="Ana" currentUserId={1041} onClose={() => undefined} onSuccess={() => undefined} />,
    );
    const field = screen.getByTestId('share-number') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect((screen.getByTestId('share-search') as HTMLButtonElement).disabled).toBe(true);
    type('share-number', '12a34567');
    expect(field.value).toBe('123456');
    type('share-number', '0');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByTestId('share-error').textContent).toBe('Ingrese un número válido (1-999999)');

    // An answer that is not the server's JSON (a proxy's HTML page) says nothing of the number.
    const page = '<!DOCTYPE html><html><body><h1>Mantenimiento</h1></body></html>';
    const cases: Array<{ number: string; refuse?: number; html?: string; body?: unknown; text: string | null; validated: boolean }> = [
      { number: '2203', text: null, validated: true },
      { number: '4444', text: 'Número destino no encontrado', validated: false },
      { number: '2203', refuse: 500, text: 'Error al verificar usuario (500)', validated: false },
      { number: '2203', refuse: 422, text: 'Ingrese un número válido (1-999999)', validated: false },
      { number: '2203', refuse: 200, html: page, text: 'Error al verificar usuario (?)', validated: false },
      { number: '2203', refuse: 502, html: page, text: 'Error al verificar usuario (502)', validated: false },
      { number: '2203', refuse: 200, body: { message: 'ok' }, text: 'Error al verificar usuario (?)', validated: false },
    ];
    for (const c of cases) {
      if (c.refuse) {
        await harness.control('refuse', { path: 'v1/kir-share/validate-destination', status: c.refuse, html: c.html, body: c.body });
      }
      type('share-number', c.number);
      fireEvent.click(screen.getByTestId('share-search'));
      await waitFor(() => expect(screen.queryByTestId(c.validated ? 'share-recipient' : 'share-error')).not.toBeNull());
      expect(screen.queryByTestId('share-error')?.textContent ?? null, c.number).toBe(c.text);
      expect((screen.getByTestId('share-send') as HTMLButtonElement).disabled).toBe(!c.validated);
    }
    type('share-number', '2203');
    fireEvent.click(screen.getByTestId('share-search'));
    await waitFor(() => expect(screen.getByTestId('share-recipient').textContent).toContain('Bruno Siqueira'));
    fireEvent.click(screen.getByTestId('share-type-celular'));
    expect(field.value).toBe('');
    expect(screen.queryByTestId('share-recipient')).toBeNull();
    expect((screen.getByTestId('share-send') as HTMLButtonElement).disabled).toBe(true);
  });

  it('reports a received list that is not a JSON success as a failed download, never as "0 incorporated"', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const page = '<!DOCTYPE html><html><body><h1>Mantenimiento</h1></body></html>';
    const failed = [['Error al descargar sesiones', 'error']];
    const cases: Array<[string, Record<string, unknown> | null, Array<Array<string | undefined>>]> = [
      ['an HTML page with status 200', { status: 200, html: page }, failed],
      ['an HTML page with status 500', { status: 500, html: page }, failed],
      ['a refusal in JSON', { status: 200, body: { success: false } }, failed],
      ['a list that is no list', { status: 200, body: { success: true, data: 'ninguna' } }, failed],
      ['an empty list', { status: 200, body: { success: true, data: [] } }, [['0 sesión(es) incorporada(s)', undefined]]],
      ['the server itself, nothing waiting', null, [['0 sesión(es) incorporada(s)', undefined]]],
    ];
    const messages: Array<Array<string | undefined>> = [];
    const { result } = renderHook(() => useDownloadReceived((message, type) => messages.push([message, type])));
    for (const [title, fault, shown] of cases) {
      messages.length = 0;
      if (fault) await harness.control('refuse', { path: 'v1/kir-share/received', ...fault });
      let done = false;
      await act(() => result.current.download(1041, () => (done = true)));
      expect(messages, title).toEqual(shown);
      expect(done, title).toBe(true);
    }
    expect(error.mock.calls.filter((c) => c[0] === '[useDownloadReceived] error descargando recibidas:')).toHaveLength(4);
    error.mockRestore();
    // Nor is a page taken for the count of waiting sessions (the counters keep theirs).
    await harness.control('refuse', { path: 'v1/kir-share/info', status: 200, html: page });
    await expect(getShareInfo()).rejects.toThrow(UNEXPECTED_ANSWER);
    expect(await getShareInfo()).toMatchObject({ undownloaded_count: 0 });
  });

  it('finds the mail recipient, checks the address and reports a send that ends after the dialog closed', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kir-mail-'));
    const file = join(folder, 'Vals.mp3');
    writeFileSync(file, 'ID3');
    const onSendResult = vi.fn();
    const onClose = vi.fn();
    render(
      <SendMusicMailModal
        isOpen
        onClose={onClose}
        nombreTema="Vals"
        source="personal"
        ruta_personal={file}
        ubicacion=""
        onSendResult={onSendResult}
      />,
    );
    const number = screen.getByTestId('mail-number') as HTMLInputElement;
    expect(document.activeElement).toBe(number);
    type('mail-number', '12a3');
    expect(number.value).toBe('123');
    fireEvent.click(screen.getByTestId('mail-search'));
    await waitFor(() => expect(screen.getByTestId('mail-not-found').textContent).toBe('Usuario no encontrado'));
    await harness.control('refuse', { path: 'desktop/musica/buscar-destinatario', status: 500 });
    fireEvent.keyDown(number, { key: 'Enter' });
    await waitFor(() => expect(screen.getByTestId('mail-error').textContent).toBe('Error del servidor (500).'));

    type('mail-number', '2203');
    fireEvent.click(screen.getByTestId('mail-search'));
    await waitFor(() => expect(screen.getByTestId('mail-recipient').textContent).toBe('Destinatario: Bruno Siqueira'));
    const address = screen.getByTestId('mail-address') as HTMLInputElement;
    expect(address.value).toBe('bruno@kirelda.test');
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('mail-send')));
    type('mail-address', 'bruno@kirelda');
    expect(screen.getByTestId('mail-invalid').textContent).toBe('Mail no válido');
    expect((screen.getByTestId('mail-send') as HTMLButtonElement).disabled).toBe(true);
    type('mail-address', ' bruno@kirelda.test ');
    expect(screen.queryByTestId('mail-invalid')).toBeNull();

    // The host's mail command fails with a bare text here (no relay is reachable): the generic
    // message, handed to onSendResult since the dialog was closed while sending.
    fireEvent.click(screen.getByTestId('mail-send'));
    expect(screen.getByTestId('mail-send').textContent).toBe('Enviando...');
    fireEvent.mouseDown(screen.getByTestId('send-music-mail-modal-overlay'));
    expect(onClose).toHaveBeenCalled();
    await waitFor(() => expect(onSendResult).toHaveBeenCalledWith({ ok: false, message: 'No se pudo enviar el mail' }), { timeout: 20000 });
  });
});

// The development server's answers held back until the test lets them go, so that the user can
// act while a request runs.
describe('sharing dialogs while a request runs', () => {
  let harness: AccountHarness;
  const gates: Array<() => void> = [];
  const held = () =>
    new Promise<void>((release) => {
      gates.push(release);
    });
  const releaseAll = () => gates.splice(0).forEach((release) => release());
  beforeAll(async () => {
    harness = await startAccountHarness();
    await initI18n();
    await i18n.changeLanguage('es');
    harness.devServer.route('POST v1/kir-share/validate-destination', async (ctx) => {
      const body = (ctx.json() ?? {}) as { id_destino?: unknown };
      await held();
      return { status: 200, json: { found: Number(body.id_destino) === 2203, nombre: 'Bruno Siqueira', source: 'desktop' } };
    });
    // Port 1: nothing listens there, so the host's send fails at once once the answer is let go.
    harness.devServer.route('POST desktop/musica/smtp-config', async () => {
      await held();
      return { status: 200, json: { clavesmtp: 'x', portsmtp: 1, nombre: 'Ana' } };
    });
  });
  afterAll(() => harness.stop());
  beforeEach(async () => {
    await harness.clearAuth();
    const answer = await fetch(`${harness.devServer.origin}api/auth/login-device`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
    });
    await setToken(((await answer.json()) as { token: string }).token);
    await setAuthValue('numeroFacilitador', '1041');
  });
  afterEach(() => {
    releaseAll();
    cleanup();
  });

  const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });

  it('drops the answer of a validation when the number changed while it ran', async () => {
    render(
      <ShareSessionModal isOpen session={session} currentUserName="Ana" currentUserId={1041} onClose={() => undefined} onSuccess={() => undefined} />,
    );
    const field = screen.getByTestId('share-number') as HTMLInputElement;
    type('share-number', '2203');
    fireEvent.click(screen.getByTestId('share-search'));
    await waitFor(() => expect(gates).toHaveLength(1));
    type('share-number', '4444');
    releaseAll();
    await waitFor(() => expect((screen.getByTestId('share-search') as HTMLButtonElement).disabled).toBe(false));
    expect(field.value).toBe('4444');
    expect(screen.queryByTestId('share-recipient')).toBeNull();
    expect(screen.queryByTestId('share-error')).toBeNull();
    expect((screen.getByTestId('share-send') as HTMLButtonElement).disabled).toBe(true);

    // A validation of the number shown still counts.
    type('share-number', '2203');
    fireEvent.click(screen.getByTestId('share-search'));
    await waitFor(() => expect(gates).toHaveLength(1));
    releaseAll();
    await waitFor(() => expect(screen.getByTestId('share-recipient').textContent).toContain('Bruno Siqueira'));
    expect((screen.getByTestId('share-send') as HTMLButtonElement).disabled).toBe(false);
  });

  it('reports the result of a send whose dialog was closed, even when the dialog opened again meanwhile', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kir-mail-'));
    const file = join(folder, 'Vals.mp3');
    writeFileSync(file, 'ID3');
    const onSendResult = vi.fn();
    let open = true;
    const onClose = () => {
      open = false;
    };
    const dialog = (nombreTema: string) => (
      <SendMusicMailModal isOpen={open} onClose={onClose} nombreTema={nombreTema} source="personal" ruta_personal={file} ubicacion="" onSendResult={onSendResult} />
    );
    const view = render(dialog('Vals'));
    type('mail-number', '2203');
    fireEvent.click(screen.getByTestId('mail-search'));
    await waitFor(() => expect(screen.getByTestId('mail-recipient')).toBeTruthy());
    fireEvent.click(screen.getByTestId('mail-send'));
    await waitFor(() => expect(gates).toHaveLength(1));
    fireEvent.mouseDown(screen.getByTestId('send-music-mail-modal-overlay'));
    view.rerender(dialog('Vals'));
    expect(screen.queryByTestId('send-music-mail-modal')).toBeNull();
    open = true;
    view.rerender(dialog('Otra canción'));
    await waitFor(() => expect(screen.getByTestId('mail-number')).toBeTruthy());
    releaseAll();
    await waitFor(() => expect(onSendResult).toHaveBeenCalledWith({ ok: false, message: 'No se pudo enviar el mail' }), { timeout: 20000 });
    // The new opening is untouched by the earlier send.
    expect(screen.queryByTestId('mail-error')).toBeNull();
    expect((screen.getByTestId('mail-number') as HTMLInputElement).value).toBe('');
  });
});
