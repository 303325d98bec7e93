// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { join } from 'node:path';
import { StrictMode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeDb, getDb } from '../db';
import { initI18n } from '../i18n/setup';
import { resetPathCache } from '../platform/path';
import { Store } from '../platform/store';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { setTransport } from '../platform/transport';
import { initialPlayerFields, usePlayerStore } from '../player';
import { useColortemaChangeStore } from './colortemaChangeStore';
import { clearMusicCache, keptScroll, resetMusicScreenForTests, useMusicStore } from './musicScreenState';
import { MusicScreen } from './MusicScreen';
import { columnTemplate, defaultColumnWidths, fittedColumnWidths } from './musicColumns';
import { musicFilteredStatement } from './musicQueries';
import { SEARCH_DELAY } from './MusicToolbar';
import { LINKS, writeScreenFixture, type ScreenFixture } from './screenTestSupport';

// jsdom lays nothing out, so the list's scrolling body would measure 0 px high and the
// virtualiser would show no row: the body is given the size a window would give it.
function giveListBodyASize() {
  const sized = (el: HTMLElement) => el.dataset?.testid === 'music-list-body';
  const clientHeight = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight');
  const clientWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth');
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return sized(this) ? 600 : (clientHeight?.get?.call(this) ?? 0);
    },
  });
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
    configurable: true,
    get(this: HTMLElement) {
      return sized(this) ? 900 : (clientWidth?.get?.call(this) ?? 0);
    },
  });
}

const rows = () => screen.queryAllByTestId('music-row');
const links = () => rows().map((r) => Number(r.getAttribute('data-link')));
const rowOf = (link: number) => {
  const found = rows().find((r) => Number(r.getAttribute('data-link')) === link);
  if (!found) throw new Error(`sin fila ${link}`);
  return found;
};
const selectedLinks = () =>
  rows()
    .filter((r) => r.getAttribute('aria-selected') === 'true')
    .map((r) => Number(r.getAttribute('data-link')));
const body = () => screen.getByTestId('music-list-body');

const ALL = [LINKS.marAbrazo, LINKS.lunaRespiracion, LINKS.rioSinEjercicio, LINKS.lunaTango, LINKS.solTango, -7, -8];

// Rendered as the program renders it, in strict mode (effects run twice as the screen opens).
async function openScreen(expected: number[] = ALL) {
  const view = render(<StrictMode><MusicScreen /></StrictMode>);
  await waitFor(() => expect(links()).toEqual(expected));
  return view;
}

async function storedMarks(link: number): Promise<number> {
  const db = await getDb();
  const found = await db.select<{ colortema: number }>('SELECT colortema FROM kir_temasejercicios_esp WHERE id = $1', [
    link,
  ]);
  return found[0].colortema;
}

describe('MusicScreen', () => {
  let host: HeadlessHost;
  let fixture: ScreenFixture;
  // The SQL texts the interface sent, to tell whether the list was read.
  let statements: string[] = [];
  // Requests to the host not answered yet.
  let inFlight = 0;
  // While set, the select of the whole list waits until `releaseWholeList` (the head of the list
  // is read by other statements and shows meanwhile).
  let wholeListGate: Array<() => void> | null = null;
  const wholeListSql = musicFilteredStatement().sql;
  let heldSql = (sql: string) => sql === wholeListSql;
  const holdWholeList = (statementsHeld = (sql: string) => sql === wholeListSql) => {
    heldSql = statementsHeld;
    wholeListGate = [];
  };
  const releaseWholeList = () => {
    const waiting = wholeListGate ?? [];
    wholeListGate = null;
    for (const go of waiting) go();
  };

  // Work a screen started (a theory lookup of its panel, the words of its row) may still run
  // after it was unmounted; the next test's fixture must not be written under it.
  async function quiet() {
    let calm = 0;
    while (calm < 5) {
      await new Promise((r) => setTimeout(r, 5));
      calm = inFlight === 0 ? calm + 1 : 0;
    }
  }

  beforeAll(async () => {
    giveListBodyASize();
    resetPathCache();
    host = await attachHeadlessHost();
    setTransport((channel, payload) => {
      const sql = (payload as { sql?: unknown } | null)?.sql;
      if (channel === 'sql' && typeof sql === 'string') statements.push(sql);
      inFlight += 1;
      const gate = wholeListGate;
      const held =
        gate && channel === 'sql' && typeof sql === 'string' && heldSql(sql) ? new Promise<void>((go) => gate.push(go)) : Promise.resolve();
      return held
        .then(() => host.post(channel, payload))
        .finally(() => {
          inFlight -= 1;
        });
    });
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
  });
  afterAll(async () => {
    await closeDb();
    await releaseHeadlessHost(host);
  });
  beforeEach(async () => {
    fixture = await writeScreenFixture(host);
    await (await Store.load('config.json')).clear();
    resetMusicScreenForTests();
    useMusicStore.setState({ searchText: '', viewMode: 'all' });
    usePlayerStore.setState({ ...initialPlayerFields });
    useColortemaChangeStore.setState({ lastChange: null });
    statements = [];
    wholeListGate = null;
  });
  afterEach(async () => {
    cleanup();
    releaseWholeList(); // a case that failed while holding it
    await quiet();
    vi.restoreAllMocks();
  });

  it('opens with every row, the first one selected, and narrows by view, collection and folder', async () => {
    await openScreen();
    expect(selectedLinks()).toEqual([LINKS.marAbrazo]);
    expect(screen.getByTestId('detail-exercise').textContent).toBe('Abrazo');

    fireEvent.click(screen.getByTestId('collection-filter'));
    await waitFor(() => expect(screen.getAllByTestId('collection-filter-option')).toHaveLength(2));
    fireEvent.click(screen.getAllByTestId('collection-filter-option')[1]);
    await waitFor(() => expect(links()).toEqual([LINKS.solTango]));

    fireEvent.click(screen.getByTestId('folder-filter'));
    const folders = screen.getAllByTestId('folder-filter-option');
    expect(folders.map((f) => f.textContent)).toEqual(['tango', 'Viaje']);
    fireEvent.click(folders[0]);
    await waitFor(() => expect(links()).toEqual([LINKS.solTango, -7]));

    fireEvent.click(screen.getByTitle('Personal'));
    await waitFor(() => expect(links()).toEqual([-7]));

    fireEvent.click(screen.getByTestId('clear-filters'));
    await waitFor(() => expect(links()).toEqual([-8, -7]));
    fireEvent.click(screen.getByTitle('Todo'));
    await waitFor(() => expect(links()).toEqual(ALL));
  });

  it('shows the ten theory buttons of the selected row in the detail panel', async () => {
    await openScreen();
    fireEvent.click(rowOf(LINKS.lunaRespiracion));
    const panel = within(screen.getByTestId('music-detail'));
    expect(panel.getByTestId('detail-exercise').textContent).toBe('Respiración');
    await waitFor(() => expect(panel.getByTestId('detail-content').textContent).toBe('Respirar hondo'));

    const buttons = panel.getAllByTestId('theory-button');
    expect(buttons.map((b) => b.textContent)).toEqual([
      '1. Descripción',
      '2. Objetivo',
      '3. Observación',
      '4. Significado Exist.',
      '5. Consigna',
      '6. Efecto Regulador',
      '7. Notas Extras',
      '8. Que Ver?',
      '9. Contexto',
      '10. ZELUR 2009',
    ]);
    expect(buttons.filter((b) => !(b as HTMLButtonElement).disabled).map((b) => b.dataset.field)).toEqual([
      'boton01',
      'boton03',
      'zelur2009',
    ]);
    expect(buttons[0].getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(buttons[2]);
    expect(panel.getByTestId('detail-content-label').textContent).toBe('Observación');
    expect(panel.getByTestId('detail-content').textContent).toBe('Mirar la ronda');
    fireEvent.click(buttons[9]);
    expect(panel.getByTestId('detail-content').textContent).toBe('Texto de 2009');
    // The file information box keeps its line breaks; the theory's words fill the strip.
    expect(panel.getByTestId('detail-info').textContent).toContain('Grabación en vivo\nSegunda toma');
    await waitFor(() => expect(screen.getByTestId('music-words').textContent).toBe('Palabras:alegría · calma'));

    // A link without an exercise: every button disabled and no text.
    fireEvent.click(rowOf(LINKS.rioSinEjercicio));
    expect(panel.getByTestId('detail-exercise').textContent).toBe('Sin Ejercicio');
    expect(panel.getAllByTestId('theory-button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(panel.getByTestId('detail-content').textContent).toBe('—');
    expect(screen.getByTestId('music-words').textContent).toBe('Palabras:—');

    // A personal row: its folder as the exercise, its information, no marks and no editing.
    fireEvent.click(rowOf(-7));
    expect(panel.getByTestId('detail-exercise').textContent).toBe('tango');
    expect(panel.queryByTestId('mark-star')).toBeNull();
    expect(panel.queryByTestId('edit-content')).toBeNull();
    expect(panel.queryByTestId('edit-theory')).toBeNull();
    expect(panel.getByTestId('detail-info').textContent).toContain('Álbum: Clásicos');
    expect(panel.getAllByTestId('theory-button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  });

  it('saves an edited theory text and creates the theory of a link that has none', async () => {
    await openScreen();
    fireEvent.click(rowOf(LINKS.lunaRespiracion));
    const panel = within(screen.getByTestId('music-detail'));
    await waitFor(() => expect(panel.getByTestId('detail-content').textContent).toBe('Respirar hondo'));
    fireEvent.click(panel.getByTestId('edit-content'));
    const editor = await panel.findByTestId('detail-editor');
    fireEvent.change(editor, { target: { value: 'Respirar\nlento' } });
    fireEvent.click(panel.getByTestId('detail-save'));
    await waitFor(() => expect(panel.getByTestId('detail-content').textContent).toBe('Respirar\nlento'));
    const db = await getDb();
    expect(await db.select('SELECT boton01 FROM teo_teoria_esp WHERE id = 5')).toEqual([{ boton01: 'Respirar\nlento' }]);

    // Sol's link has no theory: editing creates one for it.
    fireEvent.click(rowOf(LINKS.solTango));
    fireEvent.click(panel.getByTestId('edit-content'));
    fireEvent.change(await panel.findByTestId('detail-editor'), { target: { value: 'Bailar' } });
    fireEvent.click(panel.getByTestId('detail-save'));
    await waitFor(() => expect(panel.getByTestId('detail-content').textContent).toBe('Bailar'));
    const [linked] = await db.select<{ id_teoria: number }>('SELECT id_teoria FROM kir_temasejercicios_esp WHERE id = $1', [
      LINKS.solTango,
    ]);
    expect(await db.select('SELECT nombreejercicio, boton01 FROM teo_teoria_esp WHERE id = $1', [linked.id_teoria])).toEqual([
      { nombreejercicio: 'Tango', boton01: 'Bailar' },
    ]);
  });

  it('lands two quick mark toggles and updates the rows in place, keeping selection and scroll', async () => {
    await openScreen();
    fireEvent.click(rowOf(LINKS.lunaRespiracion));
    const target = body();
    target.scrollTop = 40;
    fireEvent.scroll(target);

    // Star and heart pressed before the first write has come back.
    fireEvent.click(screen.getByTestId('mark-star'));
    fireEvent.click(screen.getByTestId('mark-heart'));
    await waitFor(() => expect(screen.getByTestId('mark-heart').getAttribute('aria-pressed')).toBe('true'));
    expect(screen.getByTestId('mark-star').getAttribute('aria-pressed')).toBe('true');
    expect(await storedMarks(LINKS.lunaRespiracion)).toBe(3);

    await waitFor(() => expect(within(rowOf(LINKS.lunaRespiracion)).queryByTestId('row-heart')).not.toBeNull());
    expect(within(rowOf(LINKS.lunaRespiracion)).queryByTestId('row-star')).not.toBeNull();
    // The other link of the same song keeps its own marks (star only).
    expect(within(rowOf(LINKS.lunaTango)).queryByTestId('row-heart')).toBeNull();
    // Same rows, same selection, same place.
    expect(links()).toEqual(ALL);
    expect(selectedLinks()).toEqual([LINKS.lunaRespiracion, LINKS.lunaTango]);
    expect(screen.getByTestId('detail-exercise').textContent).toBe('Respiración');
    expect(body()).toBe(target);
    expect(target.scrollTop).toBe(40);
  });

  it('reloads the list when a mark changes under a favourite filter', async () => {
    await openScreen();
    fireEvent.click(screen.getByTestId('filter-star'));
    await waitFor(() => expect(links()).toEqual([LINKS.marAbrazo, LINKS.lunaTango]));
    fireEvent.click(rowOf(LINKS.lunaTango));
    await waitFor(() => expect(screen.getByTestId('mark-star').getAttribute('aria-pressed')).toBe('true'));
    fireEvent.click(screen.getByTestId('mark-star'));
    await waitFor(() => expect(links()).toEqual([LINKS.marAbrazo]));
    expect(await storedMarks(LINKS.lunaTango)).toBe(0);
  });

  it('saves the column widths and the panel width, and restores them at the next opening', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    // The widths each row draws, in column order (the filler left out).
    const drawn = () => {
      const parts = rowOf(LINKS.marAbrazo).style.gridTemplateColumns.split(' ');
      const px = parts.filter((p) => /^\d+px$/.test(p)).map((p) => Number(p.slice(0, -2)));
      const [circle, fav1, fav2, ejercicio, cancion, interprete, duracion, idioma, coleccion, acciones] = px;
      return { circle, fav1, fav2, ejercicio, cancion, interprete, duracion, idioma, coleccion, acciones };
    };
    const total = (w: ReturnType<typeof drawn>) => Object.values(w).reduce((sum, v) => sum + v, 0);
    await openScreen();
    // The 900 px body holds the default columns with room to spare: the columns take it.
    const before = drawn();
    expect(total(before)).toBe(900 - 20);
    expect(before.ejercicio).toBeGreaterThan(220);

    const handle = screen.getByTestId('resize-ejercicio');
    fireEvent.mouseDown(handle, { clientX: 100 });
    fireEvent.mouseMove(document, { clientX: -100 });
    // Never under 60; the other columns take what it gave up.
    expect(drawn().ejercicio).toBe(60);
    expect(total(drawn())).toBe(900 - 20);
    fireEvent.mouseMove(document, { clientX: 150 });
    // The edge follows the mouse from where the column was drawn.
    expect(drawn().ejercicio).toBe(before.ejercicio + 50);
    const during = drawn();
    fireEvent.mouseUp(document);
    // Letting go moves nothing.
    expect(drawn()).toEqual(during);

    const panelHandle = screen.getByTestId('detail-resize');
    fireEvent.mouseDown(panelHandle, { clientX: 500 });
    fireEvent.mouseMove(document, { clientX: 440 });
    fireEvent.mouseUp(document);
    expect(screen.getByTestId('music-detail-panel').style.width).toBe('260px');

    const settings = await Store.load('config.json');
    await waitFor(
      async () => expect(await settings.get('musicColWidths')).toMatchObject({ ejercicio: during.ejercicio, cancion: during.cancion }),
      { timeout: 2000 },
    );
    expect(await settings.get('musicDetailWidth')).toBe(260);

    // A new run: nothing kept in memory, the widths come from the settings file. A saved length
    // width is ignored, a width under 60 is held at 60; then the columns are fitted to the body.
    cleanup();
    resetMusicScreenForTests();
    await settings.set('musicColWidths', { ejercicio: 270, duracion: 200, interprete: 30 });
    await openScreen();
    const restored = { ...defaultColumnWidths(), ejercicio: 270, interprete: 60 };
    await waitFor(() =>
      expect(rowOf(LINKS.marAbrazo).style.gridTemplateColumns).toBe(
        columnTemplate(fittedColumnWidths({ widths: restored, available: 900, least: {} })),
      ),
    );
    expect(drawn().duracion).toBe(65);
    expect(screen.getByTestId('music-detail-panel').style.width).toBe('260px');
  });

  it('shows the kept list, filters, selection and scroll again without reading the list', async () => {
    const first = await openScreen();
    fireEvent.click(screen.getByTestId('filter-star'));
    await waitFor(() => expect(links()).toEqual([LINKS.marAbrazo, LINKS.lunaTango]));
    fireEvent.click(rowOf(LINKS.lunaTango));
    body().scrollTop = 30;
    fireEvent.scroll(body());
    first.unmount();

    statements = [];
    render(<StrictMode><MusicScreen /></StrictMode>);
    // At once, before anything is read.
    expect(links()).toEqual([LINKS.marAbrazo, LINKS.lunaTango]);
    expect(selectedLinks()).toEqual([LINKS.lunaTango]);
    expect(screen.getByTestId('filter-star').getAttribute('aria-pressed')).toBe('true');
    expect(body().scrollTop).toBe(30);
    fireEvent.click(screen.getByTestId('collection-filter'));
    await waitFor(() => expect(screen.getAllByTestId('collection-filter-option')).toHaveLength(2));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(statements.filter((sql) => sql.includes('FROM kir_temas t'))).toEqual([]);
    expect(keptScroll.top).toBe(30);
    cleanup();

    // After the cache is cleared the next opening reads the list anew, without the star filter.
    clearMusicCache();
    statements = [];
    render(<StrictMode><MusicScreen /></StrictMode>);
    await waitFor(() => expect(links()).toEqual(ALL));
    expect(screen.getByTestId('filter-star').getAttribute('aria-pressed')).toBe('false');
    expect(statements.some((sql) => sql.includes('FROM kir_temas t'))).toBe(true);
    expect(body().scrollTop).toBe(0);
  });

  it('keeps what it shows when the cache is cleared while open, and reads anew only when the kept list is out of date', async () => {
    const listRead = () => statements.some((sql) => sql.includes('FROM kir_temas t'));
    const starOnly = [LINKS.marAbrazo, LINKS.lunaTango];
    const reopen = () => {
      cleanup();
      statements = [];
      return render(<StrictMode><MusicScreen /></StrictMode>);
    };

    // Cleared while open (an edit elsewhere): the rows and the star filter stay on view.
    await openScreen();
    fireEvent.click(screen.getByTestId('filter-star'));
    await waitFor(() => expect(links()).toEqual(starOnly));
    act(() => clearMusicCache());
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(links()).toEqual(starOnly);
    expect(screen.getByTestId('filter-star').getAttribute('aria-pressed')).toBe('true');

    // A list loaded after the clearing is fresh: the next opening shows it without reading.
    fireEvent.click(screen.getByTestId('filter-star'));
    await waitFor(() => expect(links()).toEqual(ALL));
    reopen();
    expect(links()).toEqual(ALL);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(listRead()).toBe(false);

    // Left while a load ran: the rows kept belong to other filters, so the list is read again.
    fireEvent.click(screen.getByTestId('filter-star'));
    await waitFor(() => expect(links()).toEqual(starOnly));
    holdWholeList((sql) => sql.includes('FROM kir_temas t'));
    fireEvent.click(screen.getByTestId('filter-star'));
    await waitFor(() => expect(wholeListGate?.length).toBeGreaterThan(0));
    cleanup();
    releaseWholeList();
    await quiet();
    reopen();
    await waitFor(() => expect(links()).toEqual(ALL));
    expect(screen.getByTestId('filter-star').getAttribute('aria-pressed')).toBe('false');
    expect(listRead()).toBe(true);
  });

  it('loads a view chosen while the screen still opens once, and keeps its rows on view', async () => {
    const personalReads = () => statements.filter((sql) => sql.includes('FROM personal_items pi')).length;
    const loadingShown: boolean[] = [];
    // The opening reads the collection choices before its own load: held, the view is chosen first.
    holdWholeList((sql) => sql.includes('FROM kir_procedencias') && !sql.includes('kir_temas t'));
    render(<StrictMode><MusicScreen /></StrictMode>);
    await waitFor(() => expect(wholeListGate?.length).toBeGreaterThan(0));
    fireEvent.click(screen.getByTitle('Personal'));
    await waitFor(() => expect(links()).toEqual([-8, -7]));
    const readsBefore = personalReads();

    const watch = new MutationObserver(() => {
      loadingShown.push(screen.queryByTestId('music-list')?.getAttribute('data-state') === 'loading');
    });
    watch.observe(document.body, { subtree: true, childList: true, attributes: true });
    releaseWholeList();
    await quiet();
    watch.disconnect();
    expect(links()).toEqual([-8, -7]);
    expect(loadingShown.some(Boolean)).toBe(false);
    expect(personalReads()).toBe(readsBefore);
  });

  it('plays a row with the list as the queue, and refuses files it cannot read', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openScreen();
    const playOf = (link: number) => within(rowOf(link)).getByTestId('music-play');
    const toast = () => screen.getByTestId('music-toast');

    // Without a music root a catalogue row does not reach the player.
    fireEvent.click(playOf(LINKS.lunaTango));
    await waitFor(() => expect(toast().textContent).toBe('Configurá la carpeta de música en el sidebar'));
    expect(toast().getAttribute('data-toast-type')).toBe('error');
    expect(usePlayerStore.getState().playRequestId).toBe(0);

    // A personal row plays without it.
    fireEvent.click(playOf(-7));
    await waitFor(() => expect(usePlayerStore.getState().playRequestId).toBe(1));
    let player = usePlayerStore.getState();
    expect(player.currentItem?.id).toBe(-7);
    expect(player.queue.map((r) => r.id_tema_ejercicio)).toEqual(ALL);
    expect(player.currentIndex).toBe(5);

    const missing = fixture.missingPersonalFile;
    fireEvent.click(playOf(-8));
    await waitFor(() => expect(toast().textContent).toBe(`Archivo no encontrado: ${missing}`));
    expect(usePlayerStore.getState().playRequestId).toBe(1);

    // With the root: a song listed under two exercises plays from its first row; a double click
    // on a row plays it too.
    await (await Store.load('config.json')).set('musicBasePath', fixture.musicRoot);
    fireEvent.doubleClick(rowOf(LINKS.lunaTango));
    await waitFor(() => expect(usePlayerStore.getState().playRequestId).toBe(2));
    player = usePlayerStore.getState();
    expect(player.currentItem?.id_tema_ejercicio).toBe(LINKS.lunaTango);
    expect(player.currentIndex).toBe(1);
    await waitFor(() => expect(rowOf(LINKS.lunaRespiracion).getAttribute('data-playing')).toBe('true'));
    expect(selectedLinks()).toEqual([LINKS.lunaRespiracion, LINKS.lunaTango]);

    // A catalogue song whose file is missing.
    fireEvent.click(playOf(LINKS.rioSinEjercicio));
    await waitFor(() => expect(toast().textContent).toBe(`Archivo no encontrado: ${join(fixture.musicRoot, 'P10', 'rio.mp3')}`));
    expect(errors).toHaveBeenCalledWith('[MusicScreen.handlePlay] read_file_bytes error:', expect.anything());
    expect(usePlayerStore.getState().playRequestId).toBe(2);
  });

  it('offers the menu entries of each kind of row and filters by the performer', async () => {
    await openScreen();
    const entries = () => screen.getAllByRole('menuitem').map((e) => e.dataset.testid);
    fireEvent.click(within(rowOf(LINKS.solTango)).getByTestId('music-row-options'), { clientX: 40, clientY: 50 });
    expect(entries()).toEqual([
      'menu-editSong',
      'menu-exerciseInfo',
      'menu-addToSession',
      'menu-sendMail',
      'menu-filterByPerformer',
      'menu-deleteSong',
    ]);
    expect(screen.getByTestId('menu-filterByPerformer').textContent).toBe('Filtro por Los Tigres');
    fireEvent.click(screen.getByTestId('menu-filterByPerformer'));
    expect(screen.queryByTestId('music-menu')).toBeNull();
    expect(useMusicStore.getState().searchText).toBe('Los Tigres');
    await waitFor(() => expect(links()).toEqual([LINKS.rioSinEjercicio, LINKS.solTango]));

    fireEvent.click(screen.getByTestId('music-search-clear'));
    await waitFor(() => expect(links()).toEqual(ALL));
    fireEvent.click(within(rowOf(-7)).getByTestId('music-row-options'));
    expect(entries()).toEqual(['menu-addToSession', 'menu-sendMail', 'menu-filterByPerformer', 'menu-promote']);
    // A click on the layer closes the menu.
    fireEvent.click(screen.getByTestId('music-menu-layer'));
    expect(screen.queryByTestId('music-menu')).toBeNull();
    fireEvent.click(within(rowOf(LINKS.marAbrazo)).getByTestId('music-row-options'));
    expect(screen.getByTestId('menu-filterByPerformer').textContent).toBe('Filtro por Sin intérprete');
  });

  it('cancels a search still waiting for its typed word when the filters are cleared or a performer chosen', async () => {
    await openScreen();
    const typeWord = (word: string) => fireEvent.change(screen.getByTestId('music-search'), { target: { value: word } });
    const pastTheWait = () => act(() => new Promise((r) => setTimeout(r, SEARCH_DELAY + 150)));

    fireEvent.click(screen.getByTestId('filter-star'));
    await waitFor(() => expect(links()).toEqual([LINKS.marAbrazo, LINKS.lunaTango]));
    typeWord('Sol');
    fireEvent.click(screen.getByTestId('clear-filters'));
    await pastTheWait();
    expect(links()).toEqual(ALL);
    expect((screen.getByTestId('music-search') as HTMLInputElement).value).toBe('');

    typeWord('Mar');
    fireEvent.click(within(rowOf(LINKS.solTango)).getByTestId('music-row-options'));
    fireEvent.click(screen.getByTestId('menu-filterByPerformer'));
    await pastTheWait();
    expect(links()).toEqual([LINKS.rioSinEjercicio, LINKS.solTango]);
    expect((screen.getByTestId('music-search') as HTMLInputElement).value).toBe('Los Tigres');
  });

  describe('with a whole list read in two steps', () => {
    const EXTRA = 250;
    const listState = () => screen.getByTestId('music-list').getAttribute('data-state');
    const exerciseShown = () => screen.getByTestId('detail-exercise').textContent;

    beforeEach(async () => {
      fixture = await writeScreenFixture(host, { extraSongs: EXTRA });
    });

    // Each case narrows the list, selects a row that the head of the whole list lacks, and then
    // goes back to the whole list.
    const cases: Array<{ name: string; narrow(): Promise<void>; select: number; exercise: string; widen(): void }> = [
      {
        name: 'clearing a search',
        narrow: async () => {
          fireEvent.change(screen.getByTestId('music-search'), { target: { value: 'Luna' } });
          await waitFor(() => expect(links()).toEqual([LINKS.lunaRespiracion, LINKS.lunaTango]));
        },
        select: LINKS.lunaTango,
        exercise: 'Tango',
        widen: () => fireEvent.click(screen.getByTestId('music-search-clear')),
      },
      {
        name: 'switching the star filter off',
        narrow: async () => {
          fireEvent.click(screen.getByTestId('filter-star'));
          await waitFor(() => expect(links()).toEqual([LINKS.marAbrazo, LINKS.lunaTango]));
        },
        select: LINKS.lunaTango,
        exercise: 'Tango',
        widen: () => fireEvent.click(screen.getByTestId('filter-star')),
      },
      {
        name: 'un-choosing the last collection',
        narrow: async () => {
          fireEvent.click(screen.getByTestId('collection-filter'));
          await waitFor(() => expect(screen.getAllByTestId('collection-filter-option')).toHaveLength(2));
          fireEvent.click(screen.getAllByTestId('collection-filter-option')[1]);
          await waitFor(() => expect(links()).toEqual([LINKS.solTango]));
        },
        select: LINKS.solTango,
        exercise: 'Tango',
        widen: () => fireEvent.click(screen.getAllByTestId('collection-filter-option')[1]),
      },
      {
        name: 'switching the view',
        narrow: async () => {
          fireEvent.click(screen.getByTitle('Personal'));
          await waitFor(() => expect(links()).toEqual([-8, -7]));
        },
        select: -7,
        exercise: 'tango',
        widen: () => fireEvent.click(screen.getByTitle('Todo')),
      },
    ];

    for (const c of cases) {
      it(`keeps a selected row past the head through ${c.name}`, async () => {
        const view = render(<StrictMode><MusicScreen /></StrictMode>);
        await waitFor(() => expect(listState()).toBe('rows'));
        expect(rows().length).toBeGreaterThan(0);
        await c.narrow();
        fireEvent.click(rowOf(c.select));
        expect(exerciseShown()).toBe(c.exercise);

        holdWholeList();
        c.widen();
        await waitFor(() => expect(listState()).toBe('head'));
        expect(links()[0]).toBe(LINKS.marAbrazo);
        expect(exerciseShown()).toBe(c.exercise);
        releaseWholeList();
        await waitFor(() => expect(listState()).toBe('rows'));
        expect(exerciseShown()).toBe(c.exercise);
        await waitFor(() => expect(useMusicStore.getState().list).toHaveLength(ALL.length + EXTRA));
        expect(useMusicStore.getState().selected?.id_tema_ejercicio).toBe(c.select);
        view.unmount();
      });
    }

    it('queues every row of the whole list for a row played while only the head shows', async () => {
      await (await Store.load('config.json')).set('musicBasePath', fixture.musicRoot);
      holdWholeList();
      render(<StrictMode><MusicScreen /></StrictMode>);
      await waitFor(() => expect(listState()).toBe('head'));
      const head = rows().length;
      expect(head).toBeGreaterThan(0);
      fireEvent.click(within(rowOf(LINKS.marAbrazo)).getByTestId('music-play'));
      await waitFor(() => expect(usePlayerStore.getState().playRequestId).toBe(1));
      expect(usePlayerStore.getState().queue.length).toBeLessThan(ALL.length + EXTRA);
      // The player has moved on meanwhile: the position stays where it is.
      usePlayerStore.getState().setCurrentIndex(3);

      releaseWholeList();
      await waitFor(() => expect(listState()).toBe('rows'));
      const player = usePlayerStore.getState();
      expect(player.queue).toHaveLength(ALL.length + EXTRA);
      // The kept list is written by an effect just after the rows show.
      await waitFor(() => expect(useMusicStore.getState().list).toHaveLength(ALL.length + EXTRA));
      expect(player.queue.map((r) => r.id_tema_ejercicio)).toEqual(useMusicStore.getState().list.map((r) => r.id_tema_ejercicio));
      expect(player.currentIndex).toBe(3);
      expect(player.currentItem?.id_tema_ejercicio).toBe(LINKS.marAbrazo);
    });
  });
});
