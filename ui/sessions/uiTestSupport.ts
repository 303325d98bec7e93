// Helpers for the sessions screen's component tests: the headless host with the small sample
// catalogue (see data/testSupport.ts), the interface in Spanish, and a few reads and writes of
// the session tables through the real SQL bridge.
import { fireEvent, screen, within } from '@testing-library/react';
import { afterAll, beforeAll, beforeEach, vi } from 'vitest';
import { getDb } from '../db';
import { initI18n } from '../i18n/setup';
import { initialPlayerFields, usePlayerStore } from '../player/playerStore';
import { useToastStore } from '../shell/toast';
import { attachSessionsHost, sessionsHostForTests, type SessionsHost } from './data/testSupport';
import { initialKeptState, useKeptSessions } from './keptState';

/** Starts the host with the sample catalogue and the interface's texts in Spanish. */
export async function attachSessionsUi(): Promise<SessionsHost> {
  const env = await attachSessionsHost();
  vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
  await initI18n();
  vi.unstubAllGlobals();
  return env;
}

/**
 * The sessions screen's tests of one file: the host in Spanish with the sample catalogue put back
 * before each test, the session list given a height, and the kept screen state, the player and
 * the toast back at their start before each test.
 */
export function sessionsScreenForTests(): SessionsHost {
  let restoreLayout = () => {};
  beforeAll(() => {
    restoreLayout = giveSessionListAHeight();
  });
  afterAll(() => restoreLayout());
  const env = sessionsHostForTests(attachSessionsUi);
  beforeEach(() => {
    useKeptSessions.setState(initialKeptState());
    usePlayerStore.setState({ ...initialPlayerFields });
    useToastStore.setState({ toast: null });
  });
  return env;
}

// jsdom lays nothing out, so every element measures 0 and the virtual session list would draw no
// rows. Layout is the one thing that cannot run there: the list's scroller is given a height.
/** Gives the session list's scroller a height of 480 px; answers the function that takes it back. */
export function giveSessionListAHeight(): () => void {
  const clientHeight = Object.getOwnPropertyDescriptor(Element.prototype, 'clientHeight')!;
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.dataset.testid === 'session-list' ? 480 : clientHeight.get!.call(this);
    },
  });
  return () => {
    Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
  };
}

export async function sql<T = Record<string, unknown>>(statement: string, values: unknown[] = []): Promise<T[]> {
  const db = await getDb();
  return db.select<T>(statement, values);
}

export async function run(statement: string, values: unknown[] = []): Promise<void> {
  const db = await getDb();
  await db.execute(statement, values);
}

/** Songs of the sample catalogue with a readable length, first by id. */
export async function songsWithLength(count: number): Promise<Array<{ id: number; duracion: string; ubicacion: string }>> {
  return sql(
    `SELECT id, duracion, ubicacion FROM kir_temas
     WHERE duracion LIKE '__:__' AND duracion > '02:00' ORDER BY id LIMIT $1`,
    [count],
  );
}

/** How long the drag library swallows clicks after a drop (the click that ends a drag is no click). */
const CLICK_GUARD_AFTER_DROP_MS = 50;

/**
 * Drags the first item row by its handle below the third. Layout is what jsdom lacks: each item
 * row is given a 40 px band, one under the other (taken back by `vi.restoreAllMocks`). Answers
 * once the drag library has stopped swallowing clicks, so that the test's next click counts, as a
 * user's would a moment after the drop.
 */
export async function dragFirstItemBelowThird(): Promise<void> {
  const rows = () => screen.queryAllByTestId('session-item');
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const row = (this as HTMLElement).closest?.('[data-testid="session-item"]') as HTMLElement | null;
    const index = row ? rows().indexOf(row) : -1;
    const top = index < 0 ? 0 : index * 40;
    return { x: 0, y: top, top, left: 0, width: 600, height: index < 0 ? 0 : 40, right: 600, bottom: top + 40, toJSON: () => ({}) } as DOMRect;
  });
  const handle = within(rows()[0]).getByTestId('drag-handle');
  fireEvent.pointerDown(handle, { isPrimary: true, button: 0, clientX: 10, clientY: 20 });
  fireEvent.pointerMove(document, { isPrimary: true, clientX: 10, clientY: 30 });
  fireEvent.pointerMove(document, { isPrimary: true, clientX: 10, clientY: 105 });
  fireEvent.pointerUp(document, { isPrimary: true, clientX: 10, clientY: 105 });
  await new Promise((done) => setTimeout(done, CLICK_GUARD_AFTER_DROP_MS + 10));
}
