// The library drip and the links synchronisation, the unread counts and the notifications store,
// through the headless host against the development server (its content routes and their test
// controls), on a real "app.db" in the host's data folder.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAuthValue, setToken } from '../account/authStore';
import { startAccountHarness, type AccountHarness } from '../account/testSupport';
import { ensureMetaSync, getDb } from '../db';
import { removeAppDb } from '../db/testSupport';
import { i18n } from '../i18n';
import { initI18n } from '../i18n/setup';
import { Store } from '../platform/store';
import { checkIsAdmin, resetAdminCacheForTests } from './adminService';
import { countBibliotecaUnread, countBibliotecaUnreadByKind, getBibliotecaItems } from './bibliotecaQueries';
import { toContentLang } from './contentLang';
import { countEnlacesUnread, getLinksDeTopico, getTopicos } from './enlacesQueries';
import { resetNotificationsForTests, useNotifications } from './notificationsStore';
import { getUltimoIdTbl, setUltimoIdTbl, syncBiblioteca } from './syncBiblioteca';
import { syncEnlaces } from './syncEnlaces';

const item = (id: number, glosario = 0, titulo = `Nota ${id}`) => ({
  id_tbl: id,
  titulo,
  nota: 'texto',
  fecha: '2026-01-01',
  glosario,
  id_fuente: null,
  link: '',
  id_archivonotas: null,
  esvideo: 0,
  adicional: '',
  fecha_subida: '2026-01-01 10:00:00',
  updated_at: '2026-01-01T10:00:00Z',
});

describe('content synchronisation', () => {
  let harness: AccountHarness;
  const requests = async (name: string) => harness.control<Array<Record<string, unknown>>>(name);
  const scriptDrips = (...answers: unknown[]) => harness.control('drip', { answers });
  const scriptLinks = (...answers: unknown[]) => harness.control('enlaces', { answers });
  const logged = async (path: string) => (await harness.log()).filter((e) => e.path === path).length;

  const logIn = async (email = 'ana@kirelda.test') => {
    const answer = await fetch(`${harness.devServer.origin}api/auth/login-device`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email, password: 'kirelda' }),
    });
    const { token, user } = (await answer.json()) as { token: string; user: { id_usuario?: number } };
    await setToken(token);
    await setAuthValue('numeroFacilitador', String(user.id_usuario ?? 0));
  };

  beforeAll(async () => {
    harness = await startAccountHarness();
    await initI18n();
  });
  afterAll(() => harness.stop());
  beforeEach(async () => {
    await harness.clearAuth();
    await harness.control('reset');
    await removeAppDb(harness.host);
    await (await Store.load('config.json', { autoSave: true })).clear();
    await i18n.changeLanguage('es');
    resetNotificationsForTests();
    resetAdminCacheForTests();
    await logIn();
  });

  it('asks in the interface language and keeps the cursor at the highest id of each delivery', async () => {
    const cases: Array<{ name: string; stored: number | null; answer: unknown; cursor: number | null; ok: boolean }> = [
      { name: 'the first drip sends null', stored: null, answer: { notas: [item(5), item(9), item(7)] }, cursor: 9, ok: true },
      { name: 'a stored cursor above the answer', stored: 12, answer: { notas: [item(5), item(9), item(7)] }, cursor: 9, ok: true },
      { name: 'an empty answer', stored: 12, answer: { notas: [] }, cursor: 12, ok: true },
      { name: 'an answer without the list', stored: 4, answer: {}, cursor: 4, ok: true },
    ];
    for (const c of cases) {
      await harness.control('reset');
      await logIn();
      const config = await Store.load('config.json', { autoSave: true });
      if (c.stored === null) await config.delete('biblioteca_ultimo_id_tbl');
      else await setUltimoIdTbl(c.stored);
      await scriptDrips(c.answer);
      const result = await syncBiblioteca();
      expect(result.ok, c.name).toBe(c.ok);
      expect(await getUltimoIdTbl(), c.name).toBe(c.cursor);
      expect((await requests('drip-requests'))[0], c.name).toEqual({ biblioteca_ultimo_id_tbl: c.stored, lang: 'esp' });
    }
    for (const [language, lang] of [
      ['pt-BR', 'pt'],
      ['es-AR', 'esp'],
      ['en', 'en'],
    ]) {
      await i18n.changeLanguage(language);
      await harness.control('reset');
      await logIn();
      await scriptDrips({ notas: [] });
      await syncBiblioteca();
      expect((await requests('drip-requests'))[0].lang, language).toBe(lang);
    }
  });

  it('counts new items by kind, keeps read marks of items sent again, and reads all on a first delivery', async () => {
    await scriptDrips({ notas: [item(1, 0), item(2, 0), item(3, 1), item(4, 2), item(5, 7)] });
    expect(await syncBiblioteca()).toEqual({
      ok: true,
      nuevos: 4,
      nuevosPorCategoria: { notas: 2, glosario: 1, archivos: 1 },
      esPrimerSync: false,
      totalRecibido: 5,
    });
    const db = await getDb();
    await db.execute('UPDATE teo_contenidos_esp SET leido = 1 WHERE id_tbl = 1');

    await scriptDrips({ notas: [item(1, 0, 'Nota 1 corregida'), item(6, 0)] });
    const again = await syncBiblioteca();
    expect(again.nuevosPorCategoria).toEqual({ notas: 1, glosario: 0, archivos: 0 });
    expect(await db.select('SELECT titulo, leido FROM teo_contenidos_esp WHERE id_tbl = 1')).toEqual([
      { titulo: 'Nota 1 corregida', leido: 1 },
    ]);
    expect(await countBibliotecaUnreadByKind()).toEqual({ 0: 2, 1: 1, 2: 1 });

    await scriptDrips({ notas: [item(7), item(8)], is_first_sync: true });
    const first = await syncBiblioteca();
    expect(first).toMatchObject({ ok: true, nuevos: 2, esPrimerSync: true });
    expect(await countBibliotecaUnread()).toBe(0);
  });

  it('leaves the cursor alone on a refused drip, and asks nothing without a token', async () => {
    await setUltimoIdTbl(3);
    await harness.control('refuse', { path: 'desktop/biblioteca/drip', status: 500 });
    expect((await syncBiblioteca()).ok).toBe(false);
    expect(await getUltimoIdTbl()).toBe(3);

    await harness.clearAuth();
    await harness.control('reset');
    const result = await syncBiblioteca();
    expect(result).toEqual({
      ok: false,
      nuevos: 0,
      nuevosPorCategoria: { notas: 0, glosario: 0, archivos: 0 },
      esPrimerSync: false,
      totalRecibido: 0,
    });
    expect(await logged('desktop/biblioteca/drip')).toBe(0);
  });

  it('stores topics and links and moves the links cursor only with a complete answer', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      // The cursor's row is seeded by the store's refresh before every links synchronisation.
      await ensureMetaSync();
      expect(await syncEnlaces()).toEqual({ ok: true, nuevos: 2 });
      expect((await getTopicos()).map((t) => t.id)).toEqual([102, 101]);
      expect((await getLinksDeTopico(101)).map((l) => l.id_tbl)).toEqual([1001, 1002]);
      expect(await countEnlacesUnread()).toBe(2);
      const db = await getDb();
      const cursor = async () => (await db.select<{ c: string }>("SELECT last_sync_at AS c FROM meta_sync WHERE modulo = 'enlaces'"))[0]?.c;
      expect(await cursor()).toBe('2026-11-20T12:00:00Z');

      const topic = { id: 103, titulo: 'Nuevo', descripcion: '', autor: '', gratis: 0, modulo: '', updated_at: '2026-12-01T00:00:00Z' };
      await scriptLinks({ topicos: [topic], sync_at: '2026-12-02T00:00:00Z' });
      expect(await syncEnlaces()).toEqual({ ok: false, nuevos: 0 });
      expect((await getTopicos()).map((t) => t.id)).toContain(103);
      expect(await cursor()).toBe('2026-11-20T12:00:00Z');

      await scriptLinks({ topicos: [{ ...topic, id: 104 }], links: [] });
      expect(await syncEnlaces()).toEqual({ ok: true, nuevos: 1 });
      expect(await cursor()).toBe('2026-11-20T12:00:00Z');
      expect((await requests('enlaces-requests')).at(-1)).toEqual({ last_sync_at: '2026-11-20T12:00:00Z', lang: 'esp' });
    } finally {
      warn.mockRestore();
    }
  });

  it('refreshes the counters after both synchronisations and keeps a summary until it is shown', async () => {
    await scriptDrips({ notas: [item(1, 0), item(2, 0), item(3, 2)] }, { notas: [] });
    await useNotifications.getState().refreshAll();
    let state = useNotifications.getState();
    expect(state.bibliotecaUnread).toBe(3);
    expect(state.enlacesUnread).toBe(2);
    expect(state.pendingBibliotecaSummary).toEqual({ notas: 2, glosario: 0, archivos: 1 });
    await useNotifications.getState().refreshAll();
    expect(useNotifications.getState().pendingBibliotecaSummary).toEqual({ notas: 2, glosario: 0, archivos: 1 });

    // A first delivery leaves every item read and brings no summary.
    resetNotificationsForTests();
    await removeAppDb(harness.host);
    await scriptDrips({ notas: [item(1), item(2)], is_first_sync: true });
    await useNotifications.getState().refreshAll();
    state = useNotifications.getState();
    expect(state.bibliotecaUnread).toBe(0);
    expect(state.pendingBibliotecaSummary).toBeNull();

    // The server away: the badges still come from what is stored.
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      await (await getDb()).execute('UPDATE teo_contenidos_esp SET leido = 0 WHERE id_tbl = 2');
      await harness.control('refuse', { path: 'desktop/biblioteca/drip', status: 500 });
      await harness.control('refuse', { path: 'enlaces/sync-incremental', status: 500 });
      await useNotifications.getState().refreshAll();
      expect(useNotifications.getState().bibliotecaUnread).toBe(1);
      expect(useNotifications.getState().enlacesUnread).toBe(2);
    } finally {
      warn.mockRestore();
    }
  });

  it('asks the administrator question once, never keeps a failure, and counts pending sessions', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      await harness.control('refuse', { path: 'admin/is-admin', status: 500 });
      expect(await checkIsAdmin()).toBe(false);
      expect(warn.mock.calls[0][0]).toBe('[adminService] is-admin falló:');
      const [a, b] = await Promise.all([checkIsAdmin(), checkIsAdmin()]);
      expect([a, b]).toEqual([true, true]);
      expect(await checkIsAdmin()).toBe(true);
      expect(await logged('admin/is-admin')).toBe(2);
    } finally {
      warn.mockRestore();
    }

    await harness.control('share-seed', { to: 'ana@kirelda.test', count: 3 });
    await useNotifications.getState().refreshSesionesPendientes();
    expect(useNotifications.getState().sesionesPendientes).toBe(3);
    await setAuthValue('numeroFacilitador', '0');
    await useNotifications.getState().refreshSesionesPendientes();
    expect(useNotifications.getState().sesionesPendientes).toBe(0);
    expect(await logged('v1/kir-share/info')).toBe(1);
  });

  it('answers empty lists and zero counts while the content tables are missing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      expect(await getBibliotecaItems(null)).toEqual([]);
      expect(warn.mock.calls.map((c) => c[0])).toEqual([
        '[biblioteca/queries] subquery de archivos no disponible, reintentando:',
        '[biblioteca/queries] tabla no disponible todavía:',
      ]);
      expect(await countBibliotecaUnread()).toBe(0);
      expect(await getTopicos()).toEqual([]);
      expect(await countEnlacesUnread()).toBe(0);
    } finally {
      warn.mockRestore();
    }
  });
});

describe('content language', () => {
  it('asks for the published languages and Spanish for the rest', () => {
    const cases: Array<[string | undefined, string]> = [
      [undefined, 'esp'],
      ['es', 'esp'],
      ['es-AR', 'esp'],
      ['esp', 'esp'],
      ['pt-BR', 'pt'],
      ['EN-us', 'en'],
      ['fr', 'fr'],
      ['de', 'de'],
      ['it', 'it'],
      ['ja', 'esp'],
    ];
    for (const [code, lang] of cases) expect(toContentLang(code), String(code)).toBe(lang);
  });
});
