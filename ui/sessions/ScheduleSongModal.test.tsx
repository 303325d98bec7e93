// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  addSongToSession,
  createSession,
  getScheduleConfig,
  getSessionItems,
  saveScheduleConfig,
  type PlaySchedule,
  type SessionItem,
} from './data';
import { ScheduleSongModal } from './ScheduleSongModal';
import { getDb } from '../db';
import { songsWithLength, attachSessionsUi } from './uiTestSupport';
import { sessionsHostForTests } from './data/testSupport';

const noSchedule: PlaySchedule = {
  opttotal: 1,
  posicioninicial: '',
  posicionfinal: '',
  repite: 0,
  pausa: 0,
  inicio_lento: 0,
  inicio_segundos: 0,
};

describe('ScheduleSongModal', () => {
  sessionsHostForTests(attachSessionsUi);
  afterEach(() => cleanup());

  /** A catalogue item of a new session whose song lasts `duracion`, with a stored schedule. */
  async function itemWith(schedule: Partial<PlaySchedule>): Promise<SessionItem> {
    const [song] = await songsWithLength(1);
    const session = await createSession('Programada', '2024-06-01', 1, 0, '');
    await addSongToSession(session, song.id, 0);
    const [item] = await getSessionItems(session);
    await saveScheduleConfig(item.id, { ...noSchedule, ...schedule });
    return item;
  }

  function open(item: SessionItem) {
    const onClose = vi.fn();
    const onSuccess = vi.fn();
    render(<ScheduleSongModal isOpen item={item} onClose={onClose} onSuccess={onSuccess} />);
    return { onClose, onSuccess };
  }

  const loaded = () => waitFor(() => expect(screen.getByTestId('schedule-start')).toBeTruthy());
  const value = (testId: string) => (screen.getByTestId(testId) as HTMLInputElement).value;
  const spinnerValue = (testId: string) => screen.getByTestId(`${testId}-value`).textContent;
  const type = (testId: string, text: string) => {
    const field = screen.getByTestId(testId);
    fireEvent.change(field, { target: { value: text } });
    fireEvent.blur(field);
  };

  it.each<[string, { pausa: number; inicio_segundos: number }, { pause: string; slow: string }]>([
    ['falls to the first choice at or above them', { pausa: 15, inicio_segundos: 12 }, { pause: '20', slow: '15' }],
    ['past the longest choice: no pause, a slow start of 10 s', { pausa: 90, inicio_segundos: 45 }, { pause: '0', slow: '10' }],
    ['a value among the choices stays as it is', { pausa: 30, inicio_segundos: 25 }, { pause: '30', slow: '25' }],
  ])('stored pauses and slow starts the choices lack: %s, and are saved as shown', async (_name, odd, shown) => {
    const item = await itemWith({ repite: 2, inicio_lento: 1, ...odd });
    const { onClose, onSuccess } = open(item);
    await loaded();
    expect(spinnerValue('schedule-pause')).toBe(shown.pause);
    expect(spinnerValue('schedule-slow-seconds')).toBe(shown.slow);
    expect(spinnerValue('schedule-repeat-count')).toBe('2');

    fireEvent.click(screen.getByTestId('schedule-save'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(await getScheduleConfig(item.id)).toMatchObject({
      opttotal: 1,
      repite: 2,
      pausa: Number(shown.pause),
      inicio_lento: 1,
      inicio_segundos: Number(shown.slow),
      posicioninicial: '00:00',
      posicionfinal: item.duracion,
    });
  });

  it('keeps "Guardar" disabled after a failed read, shows the error and leaves the stored schedule alone', async () => {
    const stored = { opttotal: 0, posicioninicial: '00:30', posicionfinal: '01:00', repite: 3, pausa: 10 };
    const item = await itemWith(stored);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const db = await getDb();
    // A real failing read: the schedule's column is missing while the dialog opens.
    await db.execute('ALTER TABLE kir_temasclases RENAME COLUMN repite TO repite_fuera');
    try {
      const { onClose, onSuccess } = open(item);
      await waitFor(() => expect(screen.getByTestId('schedule-error').textContent).toBe('No se pudieron cargar los datos'));
      expect(errors.mock.calls.map((c) => c[0])).toContain('[ScheduleSongModal] Error cargando datos:');
      // The column is back: a save now would write the dialog's defaults over the stored schedule.
      await db.execute('ALTER TABLE kir_temasclases RENAME COLUMN repite_fuera TO repite');
      const save = screen.getByTestId('schedule-save') as HTMLButtonElement;
      expect(save.disabled).toBe(true);
      fireEvent.click(save);
      await new Promise((done) => setTimeout(done, 100));
      expect(onSuccess).not.toHaveBeenCalled();
      expect(onClose).not.toHaveBeenCalled();
      expect(screen.getByTestId('schedule-error').textContent).toBe('No se pudieron cargar los datos');
      expect(await getScheduleConfig(item.id)).toMatchObject(stored);
    } finally {
      const [{ n }] = await db.select<{ n: number }>(
        "SELECT COUNT(*) AS n FROM pragma_table_info('kir_temasclases') WHERE name = 'repite_fuera'",
      );
      if (n > 0) await db.execute('ALTER TABLE kir_temasclases RENAME COLUMN repite_fuera TO repite');
    }
  });

  it('steps a stored pause that the choices lack along the fixed choices only', async () => {
    const item = await itemWith({ repite: 1, pausa: 15 });
    const { onClose } = open(item);
    await loaded();
    expect(spinnerValue('schedule-pause')).toBe('20');
    fireEvent.click(screen.getByLabelText('Seg. Pausa: Bajar'));
    expect(spinnerValue('schedule-pause')).toBe('10');
    fireEvent.click(screen.getByTestId('schedule-save'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect((await getScheduleConfig(item.id))?.pausa).toBe(10);
  });

  it('refuses a partial range whose end is not after its start and stays open', async () => {
    const item = await itemWith({ opttotal: 0, posicioninicial: '00:30', posicionfinal: '01:30' });
    const { onClose, onSuccess } = open(item);
    await loaded();
    expect(value('schedule-start')).toBe('00:30');
    type('schedule-end', '0:20');
    expect(value('schedule-end')).toBe('00:20');

    fireEvent.click(screen.getByTestId('schedule-save'));
    expect((await screen.findByTestId('schedule-error')).textContent).toBe(
      'El fin tiene que ser posterior al inicio',
    );
    type('schedule-end', '0:30');
    fireEvent.click(screen.getByTestId('schedule-save'));
    await waitFor(() => expect(screen.getByTestId('schedule-error')).toBeTruthy());
    expect(onClose).not.toHaveBeenCalled();
    expect(onSuccess).not.toHaveBeenCalled();
    expect(await getScheduleConfig(item.id)).toMatchObject({ posicioninicial: '00:30', posicionfinal: '01:30' });

    // A valid range: the message goes at once, and the range goes through.
    type('schedule-end', '1:00');
    expect(screen.queryByTestId('schedule-error')).toBeNull();
    fireEvent.click(screen.getByTestId('schedule-save'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await getScheduleConfig(item.id)).toMatchObject({ opttotal: 0, posicioninicial: '00:30', posicionfinal: '01:00' });
  });

  it.each([
    ['the end is typed after the start', () => type('schedule-end', '1:00')],
    ['the start is typed before the end', () => type('schedule-start', '0:10')],
    ['the whole song is chosen', () => fireEvent.click(screen.getByTestId('schedule-partial'))],
  ])('the refused range\'s message goes when %s, and stays gone', async (_name, mend) => {
    const item = await itemWith({ opttotal: 0, posicioninicial: '00:30', posicionfinal: '00:20' });
    open(item);
    await loaded();
    fireEvent.click(screen.getByTestId('schedule-save'));
    expect((await screen.findByTestId('schedule-error')).textContent).toBe('El fin tiene que ser posterior al inicio');
    mend();
    expect(screen.queryByTestId('schedule-error')).toBeNull();
    // Spoiling the range again shows nothing until the next save.
    if (screen.getByTestId('schedule-partial').getAttribute('aria-checked') === 'false') fireEvent.click(screen.getByTestId('schedule-partial'));
    type('schedule-end', '0:05');
    type('schedule-start', '0:30');
    expect(screen.queryByTestId('schedule-error')).toBeNull();
  });

  it('closes on Escape as "Cancelar" does, without saving', async () => {
    const item = await itemWith({ repite: 1 });
    const { onClose, onSuccess } = open(item);
    await loaded();
    fireEvent.click(screen.getByTestId('schedule-repeat'));
    fireEvent.keyDown(screen.getByTestId('schedule-start'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onSuccess).not.toHaveBeenCalled();
    expect((await getScheduleConfig(item.id))?.repite).toBe(1);
  });

  it('switches the range on by typing, off by its checkbox, and stores the whole song then', async () => {
    const item = await itemWith({});
    const { onClose } = open(item);
    await loaded();
    const partial = screen.getByTestId('schedule-partial');
    expect(partial.getAttribute('aria-checked')).toBe('false');
    // A letter is not "00:00": the range switches on, and leaving the field tidies it back.
    type('schedule-start', 'x');
    expect(partial.getAttribute('aria-checked')).toBe('true');
    expect(value('schedule-start')).toBe('00:00');
    type('schedule-start', '90');
    expect(value('schedule-start')).toBe(item.duracion);

    fireEvent.click(partial);
    expect(partial.getAttribute('aria-checked')).toBe('false');
    expect(value('schedule-start')).toBe('00:00');
    expect(value('schedule-end')).toBe(item.duracion);

    // Repeat on from a count of 0 shows one repeat.
    fireEvent.click(screen.getByTestId('schedule-repeat'));
    expect(spinnerValue('schedule-repeat-count')).toBe('1');
    expect(spinnerValue('schedule-pause')).toBe('0');

    fireEvent.click(screen.getByTestId('schedule-save'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(await getScheduleConfig(item.id)).toMatchObject({
      opttotal: 1,
      posicioninicial: '00:00',
      posicionfinal: item.duracion,
      repite: 1,
      pausa: 0,
    });
  });
});
