// Adding a song of the music list to a session and deleting a catalogue song while the player
// holds it, through the real SQL bridge and file commands of the headless host on the migrated
// small sample catalogue (a fresh copy for each test).
import type { Howl } from 'howler';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setMusicBasePath } from '../music/musicPaths';
import type { MusicItem } from '../music/types';
import { howlHolder, initialPlayerFields, usePlayerStore } from '../player';
import { addPersonalPlace, sessionsHostForTests } from '../sessions/data/testSupport';
import { sql } from '../sessions/uiTestSupport';
import { addMusicItemToSession } from './addToSession';
import { deleteSongAndRelease } from './deleteSongFlow';

describe('songs of the music list into sessions, and out of the catalogue', () => {
  const env = sessionsHostForTests();
  beforeEach(() => {
    usePlayerStore.setState({ ...initialPlayerFields });
  });

  /** Two sessions outside the trash, the first holding a catalogue item. */
  async function sessionsAndItem() {
    const [held] = await sql<{ id_clase: number; id_tema: number; id_ejercicio: number }>(
      `SELECT tc.id_clase, tc.id_tema, tc.id_ejercicio FROM kir_temasclases tc
         JOIN kir_clases c ON c.id = tc.id_clase WHERE c.papelera = 0 ORDER BY tc.id LIMIT 1`,
    );
    const [other] = await sql<{ id: number }>(
      `SELECT id FROM kir_clases WHERE papelera = 0 AND id <> $1
          AND id NOT IN (SELECT id_clase FROM kir_temasclases WHERE id_tema = $2) ORDER BY id LIMIT 1`,
      [held.id_clase, held.id_tema],
    );
    const [exercise] = await sql<{ id: number }>('SELECT id FROM kir_ejercicios_esp WHERE id <> $1 ORDER BY id LIMIT 1', [
      held.id_ejercicio,
    ]);
    return { held, otherSession: other.id, otherExercise: exercise.id };
  }

  const itemsOf = async (sessionId: number) =>
    Number(
      (
        await sql<{ n: number }>(
          `SELECT (SELECT COUNT(*) FROM kir_temasclases WHERE id_clase = $1)
                + (SELECT COUNT(*) FROM personal_temasclases WHERE id_clase = $1) AS n`,
          [sessionId],
        )
      )[0].n,
    );

  it('refuses a song the session already holds, under any exercise, and the same personal item twice', async () => {
    const { held, otherSession, otherExercise } = await sessionsAndItem();
    const catalogueRow = { id: held.id_tema, nombre: 'Tema', id_ejercicio: otherExercise } as MusicItem;

    const placeId = await addPersonalPlace(otherSession, 50, { nombre: 'Mi grabación' });
    const [place] = await sql<{ id_personal_item: number; ruta_archivo: string }>(
      'SELECT id_personal_item, ruta_archivo FROM personal_temasclases WHERE id = $1',
      [placeId],
    );
    const personalRow = {
      id: -place.id_personal_item,
      nombre: 'Mi grabación',
      source: 'personal',
      personal_item_id: place.id_personal_item,
      ruta_personal: place.ruta_archivo,
    } as MusicItem;

    const cases: Array<{ name: string; session: number; row: MusicItem; outcome: 'added' | 'already' }> = [
      { name: 'the same song under another exercise', session: held.id_clase, row: catalogueRow, outcome: 'already' },
      { name: 'the song into a session without it', session: otherSession, row: catalogueRow, outcome: 'added' },
      { name: 'the song a second time there', session: otherSession, row: catalogueRow, outcome: 'already' },
      { name: 'the personal item where it stands', session: otherSession, row: personalRow, outcome: 'already' },
      { name: 'the personal item elsewhere', session: held.id_clase, row: personalRow, outcome: 'added' },
      { name: 'the personal item there again', session: held.id_clase, row: personalRow, outcome: 'already' },
    ];
    for (const c of cases) {
      const before = await itemsOf(c.session);
      expect(await addMusicItemToSession(c.session, c.row), c.name).toBe(c.outcome);
      expect(await itemsOf(c.session), c.name).toBe(before + (c.outcome === 'added' ? 1 : 0));
    }
    // The catalogue item went last, with the row's exercise and the whole-song schedule.
    const [added] = await sql<Record<string, unknown>>(
      'SELECT id_ejercicio, orden, opttotal FROM kir_temasclases WHERE id_clase = $1 AND id_tema = $2',
      [otherSession, held.id_tema],
    );
    expect(added).toEqual({ id_ejercicio: otherExercise, orden: 51, opttotal: 1 });
  });

  it('deleting the song the player holds releases its audio and empties the player; another song leaves it alone', async () => {
    const root = join(env.counted.host.dataDir, 'Musica');
    mkdirSync(join(root, 'P1'), { recursive: true });
    await setMusicBasePath(root);
    const songs = await sql<{ id: number }>('SELECT id FROM kir_temas ORDER BY id LIMIT 2');
    const [playing, other] = songs.map((s) => s.id);
    const file = join(root, 'P1', `solo-${playing}.mp3`);
    writeFileSync(file, 'audio');

    // The audio element cannot play in a unit test: a stand-in records that it was unloaded.
    const unload = vi.fn();
    const audio = { unload } as unknown as Howl;
    const cases = [
      { name: 'another song', song: other, location: '', released: false },
      { name: 'the playing song', song: playing, location: `P1\\solo-${playing}.mp3`, released: true },
    ];
    for (const c of cases) {
      howlHolder.setHowl(audio);
      usePlayerStore.setState({ currentItem: { id: playing, nombre: 'Sonando' } as MusicItem, currentStatus: 'playing' });
      await deleteSongAndRelease({ id: c.song, ubicacion: c.location });
      expect(await sql('SELECT 1 FROM kir_temas WHERE id = $1', [c.song]), c.name).toEqual([]);
      const player = usePlayerStore.getState();
      expect(player.currentItem?.id ?? null, c.name).toBe(c.released ? null : playing);
      expect(player.currentStatus, c.name).toBe(c.released ? null : 'playing');
      expect(howlHolder.getHowl() === null, c.name).toBe(c.released);
      expect(unload, c.name).toHaveBeenCalledTimes(c.released ? 1 : 0);
    }
    expect(existsSync(file)).toBe(false);
    howlHolder.setHowl(null);
  });
});
