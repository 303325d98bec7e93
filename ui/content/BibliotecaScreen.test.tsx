// @vitest-environment jsdom
// The library and links screens on a real "app.db" through the headless host: the per-tab badges,
// opening an unread item, the unread filter, the remembered tab and item, and the links screen.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { closeDb } from '../db';
import { appDbPath, removeAppDb, writeFixture } from '../db/testSupport';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { setTransport } from '../platform/transport';
import { BibliotecaScreen } from './BibliotecaScreen';
import { resetContentScreensForTests } from './contentScreenState';
import { EnlacesScreen } from './EnlacesScreen';
import { resetNotificationsForTests, useNotifications } from './notificationsStore';
import { ensureBibliotecaTables, ensureEnlacesTables } from './contentTables';

// jsdom lays nothing out: the virtualised list's scroller is given the height a window would.
const clientHeight = Object.getOwnPropertyDescriptor(Element.prototype, 'clientHeight')!;

const note = (id: number, glosario: number, titulo: string, leido: number, autor = 1) => ({
  id_tbl: id,
  titulo,
  nota: `Texto de ${titulo}\nsegunda línea <b>no es html</b>`,
  fecha: '2024-01-0' + (id % 9),
  glosario,
  id_fuente: autor,
  link: '',
  id_archivonotas: glosario === 2 ? 50 : null,
  esvideo: 0,
  adicional: '',
  fecha_subida: `2024-02-0${id % 9} 10:00:00`,
  updated_at: '',
  leido,
});

describe('content screens', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.dataset.testid === 'biblioteca-list' ? 560 : clientHeight.get!.call(this);
      },
    });
    host = await attachHeadlessHost();
    setTransport(host.post);
  });
  afterAll(async () => {
    Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
    await closeDb();
    await releaseHeadlessHost(host);
  });
  beforeEach(async () => {
    cleanup();
    await removeAppDb(host);
    await writeFixture(appDbPath(host), ['CREATE TABLE kir_autores_local (id INTEGER PRIMARY KEY, nombre TEXT)'], {
      kir_autores_local: [
        { id: 1, nombre: 'Marta Quiroga' },
        { id: 2, nombre: 'Julián Acuña' },
      ],
    });
    await ensureBibliotecaTables('esp');
    await ensureEnlacesTables('esp');
    const { getDb } = await import('../db');
    const db = await getDb();
    for (const row of [
      note(1, 0, 'Ronda inicial', 0),
      note(2, 0, 'Cierre', 1),
      note(3, 1, 'Glosario: vivencia', 0, 2),
      note(4, 2, 'Guía (PDF)', 0),
    ]) {
      const columns = Object.keys(row);
      await db.execute(
        `INSERT INTO teo_contenidos_esp (${columns.join(', ')}) VALUES (${columns.map((_, i) => `$${i + 1}`).join(', ')})`,
        Object.values(row),
      );
    }
    await db.execute("INSERT INTO kir_archivonotas (id, id_nota, archivo, titulo) VALUES (1, 50, 'guia.pdf', 'La guía')");
    await db.execute("INSERT INTO kir_titulos_esp (id, titulo, descripcion, autor, leido, updated_at) VALUES (1, 'Charlas', 'Grabadas', 'Equipo', 0, '2024')");
    await db.execute("INSERT INTO kir_videostitulos_esp (id_tbl, id_tbltitulos, titulo, link) VALUES (1, 1, 'Primera', 'https://videos.example.org/1')");
    resetContentScreensForTests();
    resetNotificationsForTests();
    useNotifications.setState({ bibliotecaUnread: 3, enlacesUnread: 1 });
  });

  const rows = () => screen.queryAllByTestId('biblioteca-row');
  const rowOf = (id: number) => rows().find((r) => r.dataset.id === String(id))!;
  const badge = (tab: string) => screen.queryByTestId(`tab-badge-${tab}`)?.textContent ?? '';

  it('keeps the tab badges, the sidebar count and the list in step as unread items open', async () => {
    render(<BibliotecaScreen />);
    await waitFor(() => expect(rows()).toHaveLength(4));
    await waitFor(() => expect(badge('todos')).toBe('3'));
    expect([badge('notas'), badge('glosario'), badge('archivos')]).toEqual(['1', '1', '1']);

    // An unread note opened on "todos": its tab, "todos" and the sidebar fall by one.
    fireEvent.click(rowOf(1));
    await waitFor(() => expect(useNotifications.getState().bibliotecaUnread).toBe(2));
    await waitFor(() => expect(badge('todos')).toBe('2'));
    expect(badge('notas')).toBe('');
    expect(within(rowOf(1)).queryByTestId('unread-dot')).toBeNull();
    const detail = within(screen.getByTestId('biblioteca-detail'));
    expect(detail.getByTestId('detail-titulo').textContent).toBe('Ronda inicial');
    // Server text is text: the markup shows as written, line breaks kept.
    expect(detail.getByTestId('detail-nota').textContent).toBe('Texto de Ronda inicial\nsegunda línea <b>no es html</b>');
    expect(detail.getByTestId('detail-nota').querySelector('b')).toBeNull();

    // With the unread filter on, an item opened leaves the list while its detail stays.
    fireEvent.click(screen.getByTestId('filter-unread'));
    await waitFor(() => expect(rows().map((r) => Number(r.dataset.id)).sort()).toEqual([3, 4]));
    fireEvent.click(rowOf(4));
    await waitFor(() => expect(rows().map((r) => Number(r.dataset.id))).toEqual([3]));
    expect(detail.getByTestId('detail-titulo').textContent).toBe('Guía (PDF)');
    await waitFor(() => expect(detail.getAllByTestId('detail-attachment').map((b) => b.textContent)).toEqual(['La guía']));

    // A search that matches only an author.
    fireEvent.click(screen.getByTestId('filter-unread'));
    fireEvent.change(screen.getByTestId('biblioteca-search'), { target: { value: 'acuña' } });
    await waitFor(() => expect(rows().map((r) => Number(r.dataset.id))).toEqual([3]));
  });

  it('opens the remembered tab and item again when the screen comes back', async () => {
    const first = render(<BibliotecaScreen />);
    await waitFor(() => expect(rows()).toHaveLength(4));
    fireEvent.click(screen.getByTestId('tab-glosario'));
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.click(rowOf(3));
    await waitFor(() => expect(screen.getByTestId('detail-titulo').textContent).toBe('Glosario: vivencia'));
    first.unmount();

    render(<BibliotecaScreen />);
    await waitFor(() => expect(screen.getByTestId('detail-titulo').textContent).toBe('Glosario: vivencia'));
    expect(screen.getByTestId('tab-glosario').getAttribute('aria-selected')).toBe('true');
    expect(rowOf(3).dataset.selected).toBe('true');
    // The filters start anew at every visit.
    expect(screen.getByTestId('filter-unread').getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByTestId('sort-alpha').getAttribute('aria-pressed')).toBe('true');
  });

  it('opens a topic with its links, marks it read, and remembers it', async () => {
    const first = render(<EnlacesScreen />);
    await waitFor(() => expect(screen.getAllByTestId('topic-row')).toHaveLength(1));
    fireEvent.click(screen.getAllByTestId('topic-row')[0]);
    await waitFor(() => expect(screen.getAllByTestId('topic-link').map((l) => l.textContent)).toEqual(['Primera']));
    await waitFor(() => expect(useNotifications.getState().enlacesUnread).toBe(0));
    first.unmount();
    render(<EnlacesScreen />);
    await waitFor(() => expect(screen.getByTestId('topic-titulo').textContent).toBe('Charlas'));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(useNotifications.getState().enlacesUnread).toBe(0);
  });
});
